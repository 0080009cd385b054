// What whole runs of the real binary leave behind, on the way to a full report and on the ways out
// through a critical error: no socket or file of its own open at exit (checked on every run), and
// under valgrind's memcheck no invalid access and no leak either.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/harness.h"
#include "support/shop_scenario.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

const char* const valgrind = "/usr/bin/valgrind";
constexpr int memcheckFault = 97;

// A folder of its own for one run's report files, removed afterwards.
struct scratchFolder {
  fs::path path;
  scratchFolder() {
    std::string dir = (fs::temp_directory_path() / "kelvaro-leftovers-XXXXXX").string();
    if (mkdtemp(dir.data()) != nullptr) path = dir;
  }
  scratchFolder(const scratchFolder&) = delete;
  scratchFolder& operator=(const scratchFolder&) = delete;
  ~scratchFolder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

struct checkedRun {
  testSupport::runResult run;
  std::string findings;  // what the check found; empty when nothing was left behind
};

std::string fileText(const fs::path& file) {
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  return text.str();
}

checkedRun failedSetUp() {
  checkedRun none;
  none.run.failure = "no temporary folder";
  return none;
}

// What memcheck's log reports beyond the count of open descriptors and the descriptors the process
// inherited: every error, every leak, and every descriptor of its own left open at exit, each with
// its stack.
std::string memcheckFindings(const std::string& log) {
  std::istringstream lines(log);
  std::string found, block;
  const auto endBlock = [&] {
    const bool inherited =
        block.starts_with("Open ") && block.find("<inherited from parent>") != std::string::npos;
    if (!inherited && !block.starts_with("FILE DESCRIPTORS:")) found += block;
    block.clear();
  };
  for (std::string raw; std::getline(lines, raw);) {
    const auto prefixEnd = raw.starts_with("==") ? raw.find("== ") : std::string::npos;
    const auto text = prefixEnd == std::string::npos ? raw : raw.substr(prefixEnd + 3);
    if (text.find_first_not_of(' ') == std::string::npos || text.starts_with("Open ") ||
        text.starts_with("FILE DESCRIPTORS:")) {
      endBlock();
    }
    if (text.find_first_not_of(' ') != std::string::npos) block += text + "\n";
  }
  endBlock();
  return found;
}

checkedRun underMemcheck(testSupport::sandbox box, const std::vector<std::string>& args) {
  const scratchFolder dir;
  if (dir.path.empty()) return failedSetUp();
  const fs::path logFile = dir.path / "memcheck.log";
  box.wrapper = {valgrind,
                 "--quiet",
                 "--leak-check=full",
                 "--errors-for-leak-kinds=definite,indirect,possible",
                 "--track-fds=yes",
                 "--error-exitcode=" + std::to_string(memcheckFault),
                 "--log-file=" + logFile.string()};
  box.limit = std::chrono::seconds(90);
  checkedRun result{testSupport::runKelvaro(box, args), {}};
  const auto log = fileText(logFile);
  result.findings = memcheckFindings(log);
  if (!result.findings.empty()) result.findings += log;
  return result;
}

// The descriptors still open at exit, as the preloaded reporter lists them.
checkedRun withDescriptorReport(testSupport::sandbox box, const std::vector<std::string>& args) {
  const scratchFolder dir;
  if (dir.path.empty()) return failedSetUp();
  const fs::path reportFile = dir.path / "descriptors";
  box.environment.emplace_back("LD_PRELOAD", KELVARO_DESCRIPTOR_SHIM);
  box.environment.emplace_back("KELVARO_DESCRIPTOR_REPORT", reportFile.string());
  checkedRun result{testSupport::runKelvaro(box, args), {}};
  if (!fs::exists(reportFile)) {
    result.findings = "no descriptor report was written";
  } else {
    result.findings = fileText(reportFile);
  }
  return result;
}

const json network = {
    {"handle", "NET-192-0-2-0-1"},
    {"name", "EXAMPLE-NET"},
    {"events", {{{"eventAction", "registration"}, {"eventDate", "2009-02-18T12:22:04Z"}}}},
    {"entities",
     {{{"handle", "EXORG"},
       {"vcardArray", {"vcard", {{"fn", json::object(), "text", "Example Org"}}}}}}}};

const json dns = testSupport::shopAnswers("00");

enum class via { plain, doh };
constexpr std::string_view plainResolver = "+127.0.0.1:53";
constexpr std::string_view dohResolver = "+dns.resolver.test";

// A sandbox with a DNS server that answers from answers, plain or over HTTPS, and, unless rdap is
// null, the bootstrap service and the registry started with those options.
testSupport::sandbox scenario(via transport, const json& answers, const json& rdap) {
  testSupport::sandbox box;
  box.hosts += "127.0.0.1 dns.resolver.test\n";
  testSupport::addRdapHosts(box);
  box.environment = {{"SSL_CERT_FILE", testSupport::certificates().caFile}, {"TZ", "UTC"}};
  box.fixtures.push_back(transport == via::plain
                             ? testSupport::dnsServerFixture(answers)
                             : testSupport::dohServerFixture({{"answers", answers}}));
  if (!rdap.is_null()) box.fixtures.push_back(testSupport::rdapServiceFixture(rdap));
  return box;
}

struct leftoverCase {
  std::string_view name;
  testSupport::sandbox box;
  std::vector<std::string> args;
  int status;
  std::string_view lastLine;  // the start of the run's last line on standard error
};

std::vector<leftoverCase> wholeRuns() {
  return {
      {"full report",
       scenario(via::plain, dns, {{"record", network}}),
       {std::string(plainResolver), "web.shop.test"},
       0,
       "\tFull Name:\tExample Org"},
      {"full report of a large body through DNS over HTTPS",
       scenario(via::doh, dns, {{"bodyBytes", 300000}}),
       {std::string(dohResolver), "web.shop.test"},
       0,
       "\tOrganization:\tExample Org"},
      {"help", {}, {"-h"}, 0, "\tEXAMPLE 2:"},
  };
}

std::vector<leftoverCase> failedRuns() {
  json badEch = dns;
  badEch["web.shop.test. HTTPS"]["answer"][0]["data"]["params"] = {{5, "00"}, {1, "026832"}};
  const std::string plain(plainResolver), doh(dohResolver);
  return {
      {"no IP found",
       scenario(via::plain, json::object(), nullptr),
       {plain, "web.shop.test"},
       1,
       "Critical error: no IP found"},
      {"no IP found through DNS over HTTPS",
       scenario(via::doh, json::object(), nullptr),
       {doh, "web.shop.test"},
       1,
       "Critical error: no IP found"},
      {"refused DNS server",
       {},
       {"+127.0.0.1:9", "web.shop.test"},
       1,
       "Critical error: can't finish DNS lookup: "},
      {"refused DNS-over-HTTPS server",
       {},
       {"+127.0.0.1", "web.shop.test"},
       1,
       "Critical error: can't finish DNS lookup: "},
      {"malformed HTTPS record",
       scenario(via::plain, badEch, nullptr),
       {plain, "web.shop.test"},
       1,
       "Critical error: can't finish DNS lookup with HTTPS RRTYPE: "},
      {"malformed HTTPS record through DNS over HTTPS",
       scenario(via::doh, badEch, nullptr),
       {doh, "web.shop.test"},
       1,
       "Critical error: can't finish DNS lookup with HTTPS RRTYPE: "},
      {"no RDAP service after DNS over HTTPS",
       scenario(via::doh, dns, nullptr),
       {doh, "web.shop.test"},
       1,
       "Critical error: can't finish whois request: "},
      {"RDAP body of the wrong kind",
       scenario(via::plain, dns, {{"record", "not an object"}}),
       {plain, "web.shop.test"},
       1,
       "Critical error: can't finish whois request: can't unmarshal json: "},
  };
}

void expectNoDescriptorLeft(const std::vector<leftoverCase>& cases) {
  for (const auto& c : cases) {
    const auto [run, found] = withDescriptorReport(c.box, c.args);
    ASSERT_EQ(run.failure, "") << c.name;
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err << run.fixtureLog;
    EXPECT_NE(run.err.rfind("\n" + std::string(c.lastLine)), std::string::npos) << c.name << "\n"
                                                                                << run.err;
    EXPECT_EQ(found, "") << c.name;
  }
}

// Under memcheck what counts is what memcheck found, whatever the run's own result: with the run's
// own time limits on a machine some fifty times slower a run may end another way, which is no
// fault, and is only shown. A run that did not end within its limit was not checked to the end.
void expectMemcheckFindsNothing(const std::vector<leftoverCase>& cases) {
  for (const auto& c : cases) {
    const auto [run, found] = underMemcheck(c.box, c.args);
    ASSERT_EQ(run.failure, "") << c.name;
    ASSERT_NE(run.status, -1) << c.name << ": no exit within the limit\n" << run.err;
    EXPECT_NE(run.status, memcheckFault) << c.name << "\n" << run.err;
    EXPECT_EQ(found, "") << c.name;
    if (run.status != c.status ||
        run.err.rfind("\n" + std::string(c.lastLine)) == std::string::npos) {
      std::cout << c.name << ": under memcheck the run ended with " << run.status << ":\n"
                << run.err << "\n";
    }
  }
}

// Under valgrind a run is some fifty times slower, which a busy machine can push past the run's own
// six-second time limits; these runs are asked for on an idle machine.
void skipUnlessMemcheckAsked() {
  if (testSupport::sanitizedBuild()) GTEST_SKIP() << "sanitized build";
  if (std::getenv("KELVARO_MEMCHECK") == nullptr) GTEST_SKIP() << "set KELVARO_MEMCHECK=1 to run";
  ASSERT_EQ(access(valgrind, X_OK), 0) << valgrind << " is missing";
}

}  // namespace

TEST(Leftovers, NoDescriptorOfItsOwnIsOpenAtExit) {
  if (testSupport::sanitizedBuild()) GTEST_SKIP() << "sanitized build";
  expectNoDescriptorLeft(wholeRuns());
  expectNoDescriptorLeft(failedRuns());
}

TEST(Leftovers, MemcheckFindsNothingInWholeRuns) {
  skipUnlessMemcheckAsked();
  if (IsSkipped() || HasFatalFailure()) return;
  expectMemcheckFindsNothing(wholeRuns());
}

TEST(Leftovers, MemcheckFindsNothingInFailedRuns) {
  skipUnlessMemcheckAsked();
  if (IsSkipped() || HasFatalFailure()) return;
  expectMemcheckFindsNothing(failedRuns());
}
