// The real binary under a limit of its address space: a small trust store file costs no more than
// the system store, and running out of memory ends the run as a critical error in the words of the
// stage that ran out, never as an abort.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/harness.h"
#include "support/shop_scenario.h"

namespace {

using nlohmann::json;

// Some ten MiB above what a whole run with the system store maps, and below what it maps with a
// 16 MiB buffer for a trust store file, or with the large RDAP body below.
constexpr long addressSpaceLimit = 42L << 20;

const json record = {
    {"handle", "NET-192-0-2-0-1"},
    {"events", {{{"eventAction", "registration"}, {"eventDate", "2009-02-18T12:22:04Z"}}}}};

testSupport::sandbox limitedRun(const json& rdapOptions, const std::string& certFile) {
  testSupport::sandbox box;
  testSupport::addRdapHosts(box);
  box.fixtures = {testSupport::dnsServerFixture(testSupport::shopAnswers("00")),
                  testSupport::rdapServiceFixture(rdapOptions)};
  box.environment = {{"SSL_CERT_FILE", certFile}, {"TZ", "UTC"}};
  box.wrapper = {"/usr/bin/prlimit", "--as=" + std::to_string(addressSpaceLimit), "--"};
  return box;
}

}  // namespace

TEST(MemoryLimit, RunningOutOfMemoryIsACriticalErrorOfTheStage) {
  if (testSupport::sanitizedBuild()) GTEST_SKIP() << "sanitized build";
  const auto& ca = testSupport::certificates().caFile;
  struct {
    std::string name;
    testSupport::sandbox box;
    int status;
    std::string lastLineStart, lastLineEnd;
  } const cases[] = {
      {"a trust store file of one CA", limitedRun({{"record", record}}, ca), 0,
       "Registration:", "\n"},
      // A record of 30 MB, within the body's limit: reading the body or decoding it, whichever
      // runs out first.
      {"a large RDAP body", limitedRun({{"bodyBytes", 30'000'000}}, ca), 1,
       "Critical error: can't finish whois request: ", "out of memory\n"},
  };
  for (const auto& c : cases) {
    const auto run = testSupport::runKelvaro(c.box, {"+127.0.0.1:53", "web.shop.test"});
    ASSERT_EQ(run.failure, "") << c.name;
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
    const auto lastLine = run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1);
    EXPECT_TRUE(lastLine.starts_with(c.lastLineStart) && lastLine.ends_with(c.lastLineEnd))
        << c.name << "\n"
        << run.err.substr(0, 2000);
  }
}
