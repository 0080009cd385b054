// Whole runs of the real binary: local DNS, the compiled-in RDAP bootstrap host (through the
// sandbox's /etc/hosts) redirecting to a registry, and the registration report.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/harness.h"
#include "support/shop_scenario.h"

namespace {

using json = nlohmann::json;

testSupport::runResult fullRun(const json& record, std::string tz) {
  testSupport::sandbox box;
  testSupport::addRdapHosts(box);
  box.fixtures = {testSupport::dnsServerFixture(testSupport::shopAnswers("00")),
                  testSupport::rdapServiceFixture({{"record", record}})};
  box.environment = {{"SSL_CERT_FILE", testSupport::certificates().caFile}, {"TZ", std::move(tz)}};
  // The target is a full URL, yet the report's URL line shows only the host web.shop.test.
  return testSupport::runKelvaro(box, {"+127.0.0.1:53", "https://web.shop.test/index.html"});
}

// Every report starts with this resolution block, before any registration fields.
const std::string resolution =
    "\nDNS:\t127.0.0.1:53\n\nURL:\tweb.shop.test\nIP:\t192.0.2.10\nECH:\ttrue\n"
    "\nWhois record source: rdap.registry.test\n";

}  // namespace

// The "registration" event gives the date and "last changed" is ignored. The org array is printed
// in brackets, joined by a space. The entity that has only roles prints a bare "Entity 1:".
TEST(FullRun, PrintsTheWholeReport) {
  const json record = {{"objectClassName", "ip network"},
                       {"handle", "NET-192-0-2-0-1"},
                       {"name", "EXAMPLE-NET"},
                       {"type", "ASSIGNMENT"},
                       {"country", "ZZ"},
                       {"events",
                        {{{"eventAction", "last changed"}, {"eventDate", "2020-01-01T00:00:00Z"}},
                         {{"eventAction", "registration"}, {"eventDate", "2009-02-18T12:22:04Z"}}}},
                       {"entities",
                        {{{"handle", "EXORG"},
                          {"vcardArray",
                           {"vcard",
                            {{"version", json::object(), "text", "4.0"},
                             {"fn", json::object(), "text", "Example Org"},
                             {"org", json::object(), "text", {"Example Org", "Unit 7"}}}}}},
                         {{"roles", {"abuse"}}}}}};
  // 2009-02-18T12:22:04Z is 13:22:04 in Berlin, where CET is UTC plus one hour in February.
  struct {
    std::string tz, registration;
  } const zones[] = {{"UTC", "18 Feb 2009 12:22:04 UTC"},
                     {"Europe/Berlin", "18 Feb 2009 13:22:04 CET"}};
  for (const auto& zone : zones) {
    const auto run = fullRun(record, zone.tz);
    ASSERT_EQ(run.failure, "") << zone.tz;
    EXPECT_EQ(run.status, 0) << zone.tz << "\n" << run.err << run.fixtureLog;
    EXPECT_EQ(run.err,
              resolution +
                  "\nHandle:\t\tNET-192-0-2-0-1\nName:\t\tEXAMPLE-NET\nNet Type:\tASSIGNMENT\n"
                  "Country:\tZZ\nRegistration:\t" +
                  zone.registration +
                  "\nEntity 0:\n\tHandle:\t\tEXORG\n\tFull Name:\tExample Org\n"
                  "\tOrganization:\t[Example Org Unit 7]\nEntity 1:\n")
        << zone.tz;
    // The whole report goes to standard error; standard output stays empty.
    EXPECT_EQ(run.out, "");
  }
}

// The escape byte, newline and tab from the server are printed escaped, as \x1b, \n and \t. The
// forged "Country:" text therefore stays inside the Name line.
TEST(FullRun, ServerTextCannotDriveTheTerminal) {
  const json record = {{"handle", "NET\x1b[2J"}, {"name", "line\nCountry:\tforged"}};
  const auto run = fullRun(record, "UTC");
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, resolution + "\nHandle:\t\tNET\\x1b[2J\nName:\t\tline\\nCountry:\\tforged\n");
}

// An RDAP error object still exits with 0, and the report ends with one blank line after the
// source line.
TEST(FullRun, RdapErrorObjectGivesAnEmptyReport) {
  const auto run = fullRun({{"errorCode", 404}, {"title", "Not Found"}}, "UTC");
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, resolution + "\n");
}
