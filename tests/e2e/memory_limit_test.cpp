// The real binary under a limit of its address space: a small trust store file costs no more than
// the system store, and running out of memory ends the run as a critical error in the words of the
// stage that ran out, never as an abort or a hang, wherever the run is.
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

// One probe under a ladder of limits, from start-up to the last line of the report: a resolver over
// DNS over HTTPS, and a registry whose one entity has an fn value that is an object of a million
// members (35 KB gzip-encoded, 6 MB decoded), which the report orders by name as it prints it.
// Each run ends within seconds with the full report, or with one "Critical error:" line of its own
// as the last line and status 1.
TEST(MemoryLimit, EveryPointOfTheRunEndsInACriticalLineOrTheFullReport) {
  if (testSupport::sanitizedBuild()) GTEST_SKIP() << "sanitized build";
  // In KiB. Where each one ran out when they were chosen; the loader needs some 21.2 MiB before
  // the program starts, and the RDAP request's look-up thread asks for 8 MiB at once.
  struct {
    long limit;
    std::string_view stage;
  } const cases[] = {
      {21760, "start-up"},
      {22016, "TLS set-up"},
      {22272, "address stage"},
      {22560, "ECH stage"},
      {24576, "RDAP request: look-up thread"},
      {33792, "RDAP request: body"},
      {40960, "RDAP request: decoding"},
      {46080, "RDAP request: decoding"},
      {49664, "report"},
      {50432, "report"},
      {57344, "full report"},
  };
  const std::string fullReportEnd =
      "Entity 0:\n\tHandle:\t\tENT-1\n\tFull Name:\t(object {\"a\":0})\n";
  const std::string reportRanOut = "\nCritical error: can't print whois report: out of memory\n";
  int fullReports = 0;
  int reportsCut = 0;
  for (const auto& c : cases) {
    testSupport::sandbox box;
    testSupport::addRdapHosts(box);
    box.fixtures = {testSupport::dohServerFixture({{"answers", testSupport::shopAnswers("00")}}),
                    testSupport::rdapServiceFixture({{"fnMembers", 1'000'000}})};
    box.environment = {{"SSL_CERT_FILE", testSupport::certificates().caFile}, {"TZ", "UTC"}};
    box.wrapper = {"/usr/bin/prlimit", "--as=" + std::to_string(c.limit << 10), "--"};
    box.limit = std::chrono::seconds(10);
    const auto run =
        testSupport::runKelvaro(box, {"+https://127.0.0.1/dns-query", "web.shop.test"});
    const std::string name = std::to_string(c.limit) + " KiB (" + std::string(c.stage) + ")";
    ASSERT_EQ(run.failure, "") << name;
    const auto critical = run.err.find("Critical error: ");
    if (run.status == 0) {
      EXPECT_TRUE(run.err.ends_with(fullReportEnd)) << name << "\n" << run.err;
      EXPECT_EQ(critical, std::string::npos) << name << "\n" << run.err;
      ++fullReports;
      continue;
    }
    EXPECT_EQ(run.status, 1) << name << "\n" << run.err;
    // One critical line, on a line of its own, and the last.
    EXPECT_TRUE(critical != std::string::npos && (critical == 0 || run.err[critical - 1] == '\n') &&
                run.err.find('\n', critical) == run.err.size() - 1 &&
                run.err.find("Critical error:", critical + 1) == std::string::npos)
        << name << "\n"
        << run.err;
    if (run.err.ends_with(reportRanOut)) ++reportsCut;
  }
  // The ladder is worth its runs only while it reaches the report on both sides.
  EXPECT_GT(reportsCut, 0) << "no limit ran out in the report: choose the limits anew";
  EXPECT_GT(fullReports, 0) << "no limit gave the full report: choose the limits anew";
}
