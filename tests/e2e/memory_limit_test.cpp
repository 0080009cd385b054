// The real binary under a limit of its address space: a small trust store file costs no more than
// the system store, and running out of memory ends the run as a critical error in the words of the
// stage that ran out, never as an abort, a hang or another answer, wherever the run is, start-up
// included.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/harness.h"
#include "support/odd_files.h"
#include "support/shop_scenario.h"

namespace {

using nlohmann::json;

// Some ten MiB above what a whole run with the system store maps, and below what it maps with a
// 16 MiB buffer for a trust store file, or with the large RDAP body below.
constexpr long addressSpaceLimit = 42L << 20;

const json record = {
    {"handle", "NET-192-0-2-0-1"},
    {"events", {{{"eventAction", "registration"}, {"eventDate", "2009-02-18T12:22:04Z"}}}}};

testSupport::sandbox limitedRun(const json& rdapOptions, const std::string& certFile,
                                const std::string& certDir = "/nonexistent") {
  testSupport::sandbox box;
  testSupport::addRdapHosts(box);
  box.fixtures = {testSupport::dnsServerFixture(testSupport::shopAnswers("00")),
                  testSupport::rdapServiceFixture(rdapOptions)};
  box.environment = {{"SSL_CERT_FILE", certFile}, {"SSL_CERT_DIR", certDir}, {"TZ", "UTC"}};
  box.wrapper = {"/usr/bin/prlimit", "--as=" + std::to_string(addressSpaceLimit), "--"};
  return box;
}

}  // namespace

TEST(MemoryLimit, RunningOutOfMemoryIsACriticalErrorOfTheStage) {
  if (testSupport::sanitizedBuild()) GTEST_SKIP() << "sanitized build";
  const auto& ca = testSupport::certificates().caFile;
  // A file of 16 MiB, the most a trust store file is read: as SSL_CERT_FILE, and in a hashed
  // folder before the CA, as "<hash>.0" with the CA at "<hash>.1".
  const testSupport::oddFiles trust("memory-limit");
  const auto large = trust.dir / "large.pem";
  std::ofstream(large).put('\n');
  std::filesystem::resize_file(large, std::size_t{16} << 20);
  const auto& hash = testSupport::certificates().caHash;
  std::filesystem::create_symlink(large, trust.dir / (hash + ".0"));
  std::filesystem::create_symlink(ca, trust.dir / (hash + ".1"));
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
      // Never "SSL_CERT_FILE not used" or an issuer not found.
      {"a large trust store file", limitedRun({{"record", record}}, large.string()), 1,
       "Critical error: can't finish whois request: ", "out of memory\n"},
      {"a large file in a hashed folder", limitedRun({{"record", record}}, "", trust.dir.string()),
       1, "Critical error: can't finish whois request: ", "out of memory\n"},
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

namespace {

// The probe of the ladder below: a resolver over DNS over HTTPS, and a registry whose one entity
// has an fn value that is an object of a million members (35 KB gzip-encoded, 6 MB decoded), which
// the report orders by name as it prints it; under a limit of kib KiB of address space.
testSupport::runResult probeUnder(long kib) {
  testSupport::sandbox box;
  testSupport::addRdapHosts(box);
  box.fixtures = {testSupport::dohServerFixture({{"answers", testSupport::shopAnswers("00")}}),
                  testSupport::rdapServiceFixture({{"fnMembers", 1'000'000}})};
  box.environment = {{"SSL_CERT_FILE", testSupport::certificates().caFile}, {"TZ", "UTC"}};
  box.wrapper = {"/usr/bin/prlimit", "--as=" + std::to_string(kib << 10), "--"};
  box.limit = std::chrono::seconds(10);
  return testSupport::runKelvaro(box, {"+https://127.0.0.1/dns-query", "web.shop.test"});
}

const std::string fullReportEnd =
    "Entity 0:\n\tHandle:\t\tENT-1\n\tFull Name:\t(object {\"a\":0})\n";

// The smallest limit in KiB, within step of it, between low (where done fails) and high (where it
// holds), for which done holds of the run under it.
template <typename Run, typename Done>
long smallestLimit(long low, long high, long step, Run run, Done done) {
  while (high - low > step) {
    const long middle = (low + high) / 2;
    (done(run(middle)) ? high : low) = middle;
  }
  return high;
}

bool loaderStarted(const testSupport::runResult& run) { return run.status != 127; }
bool wentThrough(const testSupport::runResult& run) { return run.status == 0; }

}  // namespace

// One probe under a ladder of limits, from start-up to the last line of the report. The ladder is
// measured on the binary at hand, since what its libraries map moves with every build: its foot is
// the smallest limit at which the dynamic loader starts the program, its top the smallest at which
// the full report prints. Each run on it ends within seconds with the full report, or with one
// "Critical error:" line of its own as the last line and status 1. (The report prints this probe
// within what decoding it took, so no rung runs out in the report itself; report_test's death tests
// cut the report's own lines.)
TEST(MemoryLimit, EveryPointOfTheRunEndsInACriticalLineOrTheFullReport) {
  if (testSupport::sanitizedBuild()) GTEST_SKIP() << "sanitized build";
  constexpr long step = 128;  // KiB
  const long foot = smallestLimit(4 << 10, 1 << 20, step, probeUnder, loaderStarted);
  const long top = smallestLimit(foot, 1 << 20, step, probeUnder, wentThrough);
  ASSERT_LT(foot, top);
  // Evenly over the whole run, and close under the top, where the record is decoded.
  std::vector<long> limits;
  constexpr int rungs = 16;
  for (int i = 0; i < rungs; ++i) limits.push_back(foot + (top - foot) * i / rungs);
  for (const long below : {4 * step, 2 * step, step}) limits.push_back(top - below);
  limits.push_back(top);
  for (const long limit : limits) {
    const auto run = probeUnder(limit);
    const std::string name = std::to_string(limit) + " KiB (the ladder from " +
                             std::to_string(foot) + " to " + std::to_string(top) + " KiB)";
    ASSERT_EQ(run.failure, "") << name;
    const auto critical = run.err.find("Critical error: ");
    if (run.status == 0) {
      EXPECT_TRUE(run.err.ends_with(fullReportEnd)) << name << "\n" << run.err;
      EXPECT_EQ(critical, std::string::npos) << name << "\n" << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 1) << name << "\n" << run.err;
    // One critical line, on a line of its own, and the last.
    EXPECT_TRUE(critical != std::string::npos && (critical == 0 || run.err[critical - 1] == '\n') &&
                run.err.find('\n', critical) == run.err.size() - 1 &&
                run.err.find("Critical error:", critical + 1) == std::string::npos)
        << name << "\n"
        << run.err;
  }
}

namespace {

// The help under a limit of kib KiB of address space, or under none.
testSupport::runResult helpUnder(std::optional<long> kib) {
  testSupport::sandbox box;
  if (kib) box.wrapper = {"/usr/bin/prlimit", "--as=" + std::to_string(*kib << 10), "--"};
  box.limit = std::chrono::seconds(10);
  return testSupport::runKelvaro(box, {"-h"});
}

}  // namespace

// Start-up under a ladder of limits, from the smallest at which the dynamic loader starts the
// program to the smallest at which the help prints: each run ends with the loader's own failure
// (status 127), with the whole help, or with status 1 and "Critical error: out of memory" as the
// one line after whatever of the help was written. The exits are in place before the first
// initialiser of a library runs, and none of those initialisers is left to run out of memory and
// say so in words of its own.
TEST(MemoryLimit, StartUpEndsInTheLoadersFailureTheHelpOrOneCriticalLine) {
  if (testSupport::sanitizedBuild()) GTEST_SKIP() << "sanitized build";
  const auto help = helpUnder(std::nullopt);
  ASSERT_EQ(help.status, 0) << help.err;
  constexpr long step = 16;  // KiB
  const auto under = [](long kib) { return helpUnder(kib); };
  const long foot = smallestLimit(4 << 10, 1 << 20, step, under, loaderStarted);
  const long top = smallestLimit(foot, 1 << 20, step, under, wentThrough);
  ASSERT_LE(foot, top);
  for (long limit = foot - 4 * step; limit <= top; limit += step) {
    const auto run = helpUnder(limit);
    const std::string name = std::to_string(limit) + " KiB (the loader starts at " +
                             std::to_string(foot) + ", the help prints at " + std::to_string(top) +
                             " KiB)";
    ASSERT_EQ(run.failure, "") << name;
    EXPECT_EQ(run.out, "") << name;
    if (run.status == 127) continue;  // the loader's own failure
    if (run.status == 0) {
      EXPECT_EQ(run.err, help.err) << name;
      continue;
    }
    constexpr std::string_view line = "Critical error: out of memory\n";
    EXPECT_EQ(run.status, 1) << name << "\n" << run.err;
    EXPECT_TRUE(run.err.ends_with(line) &&
                help.err.starts_with(run.err.substr(0, run.err.size() - line.size())))
        << name << "\n"
        << run.err;
  }
}
