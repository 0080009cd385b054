// The real binary started in unfriendly surroundings: standard descriptors closed, or standard
// error a pipe whose reader has gone or stops reading for a while.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/harness.h"
#include "support/odd_files.h"
#include "support/shop_scenario.h"

namespace {

using nlohmann::json;

const json record = {
    {"handle", "NET-192-0-2-0-1"},
    {"events", {{{"eventAction", "registration"}, {"eventDate", "2009-02-18T12:22:04Z"}}}}};

// A whole run against a plain DNS server, a DNS-over-HTTPS server and the RDAP service, so that
// report text written into any of their connections would break it.
testSupport::sandbox wholeRunSandbox(testSupport::startingDescriptors descriptors) {
  auto box = testSupport::shopRunSandbox(record);
  box.descriptors = descriptors;
  return box;
}

}  // namespace

TEST(StartSurroundings, ClosedStandardDescriptorsKeepReportTextOutOfConnections) {
  struct {
    testSupport::startingDescriptors descriptors;
    std::string resolver;
    std::size_t dohRequests;
  } const cases[] = {
      {testSupport::startingDescriptors::stderrClosed, "+https://dns.resolver.test/dns-query", 2},
      {testSupport::startingDescriptors::allClosed, "+https://dns.resolver.test/dns-query", 2},
      {testSupport::startingDescriptors::stderrClosed, "+127.0.0.1:53", 0},
      {testSupport::startingDescriptors::allClosed, "+127.0.0.1:53", 0},
  };
  for (const auto& c : cases) {
    const auto row = c.resolver + (c.descriptors == testSupport::startingDescriptors::allClosed
                                       ? " with 0-2 closed"
                                       : " with 2 closed");
    const auto run =
        testSupport::runKelvaro(wholeRunSandbox(c.descriptors), {c.resolver, "web.shop.test"});
    ASSERT_EQ(run.failure, "") << row;
    EXPECT_EQ(run.status, 0) << row << "\n" << run.fixtureLog;
    EXPECT_EQ(run.err, "") << row;
    EXPECT_EQ(run.out, "") << row;
    // No connection got text that is not TLS, and every request arrived whole.
    EXPECT_EQ(run.fixtureLog.find("connection error"), std::string::npos) << row << "\n"
                                                                          << run.fixtureLog;
    EXPECT_EQ(testSupport::dohRequestsSeen(run.fixtureLog).size(), c.dohRequests) << row << "\n"
                                                                                  << run.fixtureLog;
    EXPECT_NE(run.fixtureLog.find("registry /ip/192.0.2.10\n"), std::string::npos)
        << row << "\n"
        << run.fixtureLog;
  }
}

TEST(StartSurroundings, StandardErrorWithoutReaderLeavesTheExitStatusToTheRun) {
  struct {
    std::string name;
    std::vector<std::string> args;
    int status;
  } const cases[] = {
      {"help", {"--help"}, 0},
      {"whole report", {"+https://dns.resolver.test/dns-query", "web.shop.test"}, 0},
      {"critical error", {"+6", "+https://dns.resolver.test/dns-query", "web.shop.test"}, 1},
  };
  for (const auto& c : cases) {
    const auto run = testSupport::runKelvaro(
        wholeRunSandbox(testSupport::startingDescriptors::stderrReaderGone), c.args);
    ASSERT_EQ(run.failure, "") << c.name;
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.fixtureLog;
    EXPECT_EQ(run.out, "") << c.name;
  }
}

// A reader that stops for longer than the whole-run deadline (brought down to two seconds by the
// preloaded shim) while the report is written, as a pager does: the record was complete long
// before, so the report comes out whole, with status 0.
TEST(StartSurroundings, ReaderThatPausesGetsTheWholeReport) {
  if (testSupport::sanitizedBuild()) GTEST_SKIP() << "sanitized build: nothing may be preloaded";
  // A vCard line longer than a pipe holds, so that the writer waits in its middle.
  const std::string fullName(100'000, 'v');
  const json longLine = {
      {"handle", "NET-192-0-2-0-1"},
      {"entities",
       {{{"handle", "ENT-1"},
         {"vcardArray", {"vcard", {{"fn", json::object(), "text", fullName}}}}}}}};
  auto box = testSupport::shopRunSandbox(longLine);
  box.descriptors = testSupport::startingDescriptors::stderrSlowReader;
  box.readerPause = std::chrono::seconds(4);
  box.environment.emplace_back("LD_PRELOAD", KELVARO_ALARM_SHIM);
  box.environment.emplace_back("KELVARO_ALARM_SECONDS", "2");
  const auto run = testSupport::runKelvaro(box, {"+127.0.0.1:53", "web.shop.test"});
  ASSERT_EQ(run.failure, "");
  const auto tail = run.err.substr(run.err.size() > 300 ? run.err.size() - 300 : 0);
  EXPECT_EQ(run.status, 0) << tail;
  EXPECT_TRUE(
      run.err.ends_with("\nEntity 0:\n\tHandle:\t\tENT-1\n\tFull Name:\t" + fullName + "\n"))
      << tail;
}

// TZ and SSL_CERT_FILE naming a FIFO: the first is taken as UTC, the second adds no roots, and
// neither makes the run wait.
TEST(StartSurroundings, LocalFilesThatAreFifosDoNotHoldTheRun) {
  const testSupport::oddFiles odd("surroundings");
  struct {
    std::string variable, line;
    int status;
  } const cases[] = {
      {"TZ", "Registration:\t18 Feb 2009 12:22:04 UTC\n", 0},
      {"SSL_CERT_FILE", "Critical error: can't finish DNS lookup: ", 1},
  };
  for (const auto& c : cases) {
    auto box = wholeRunSandbox(testSupport::startingDescriptors::files);
    box.environment.emplace_back(c.variable, odd.fifo.string());
    box.limit = std::chrono::seconds(20);
    const auto run =
        testSupport::runKelvaro(box, {"+https://dns.resolver.test/dns-query", "web.shop.test"});
    ASSERT_EQ(run.failure, "") << c.variable;
    EXPECT_EQ(run.status, c.status) << c.variable << "\n" << run.err << run.fixtureLog;
    EXPECT_NE(run.err.find(c.line), std::string::npos) << c.variable << "\n" << run.err;
  }
}
