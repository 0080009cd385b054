// Whole runs of the real binary under valgrind's memcheck: no invalid access, no leak, and no
// socket or file of its own left open at exit, on the way to a full report and on the ways out
// through a critical error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "e2e/harness.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

const char* const valgrind = "/usr/bin/valgrind";
constexpr int memcheckFault = 97;

struct memcheckRun {
  e2e::runResult run;
  std::string log;
};

memcheckRun underMemcheck(e2e::sandbox box, const std::vector<std::string>& args) {
  std::string dir = (fs::temp_directory_path() / "kelvaro-memcheck-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    memcheckRun none;
    none.run.failure = "no temporary folder";
    return none;
  }
  const fs::path logFile = fs::path(dir) / "memcheck.log";
  box.wrapper = {valgrind,
                 "--quiet",
                 "--leak-check=full",
                 "--errors-for-leak-kinds=definite,indirect,possible",
                 "--track-fds=yes",
                 "--error-exitcode=" + std::to_string(memcheckFault),
                 "--log-file=" + logFile.string()};
  box.limit = std::chrono::seconds(90);
  memcheckRun result{e2e::runKelvaro(box, args), {}};
  std::ostringstream log;
  log << std::ifstream(logFile).rdbuf();
  result.log = log.str();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return result;
}

// What memcheck's log reports beyond the count of open descriptors and the descriptors the process
// inherited: every error, every leak, and every descriptor of its own left open at exit, each with
// its stack.
std::string findings(const std::string& log) {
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

const json address = {
    {"answer", {{{"name", "web.shop.test."}, {"type", "A"}, {"data", "192.0.2.10"}}}}};
const json httpsRecord = {
    {"answer",
     {{{"name", "web.shop.test."},
       {"type", "HTTPS"},
       {"data", {{"priority", 1}, {"target", "."}, {"params", {{1, "026832"}, {5, "00"}}}}}}}}};

const json network = {
    {"handle", "NET-192-0-2-0-1"},
    {"name", "EXAMPLE-NET"},
    {"events", {{{"eventAction", "registration"}, {"eventDate", "2009-02-18T12:22:04Z"}}}},
    {"entities",
     {{{"handle", "EXORG"},
       {"vcardArray", {"vcard", {{"fn", json::object(), "text", "Example Org"}}}}}}}};

const json dns = {{"web.shop.test. A", address}, {"web.shop.test. HTTPS", httpsRecord}};

enum class via { plain, doh };
constexpr std::string_view plainResolver = "+127.0.0.1:53";
constexpr std::string_view dohResolver = "+dns.resolver.test";

// A sandbox with a DNS server that answers from answers, plain or over HTTPS, and, unless rdap is
// null, the bootstrap service and the registry started with those options.
e2e::sandbox scenario(via transport, const json& answers, const json& rdap) {
  const auto& certs = e2e::certificates();
  e2e::sandbox box;
  box.hosts +=
      "127.0.0.1 dns.resolver.test\n127.0.0.2 rdap-bootstrap.arin.net\n127.0.0.3 "
      "rdap.registry.test\n";
  box.environment = {{"SSL_CERT_FILE", certs.caFile}, {"TZ", "UTC"}};
  if (transport == via::plain) {
    box.fixtures.push_back(e2e::nodeFixture("dns_server.js", {json{{"answers", answers}}.dump()}));
  } else {
    const json options = {{"answers", answers}, {"cert", certs.certFile}, {"key", certs.keyFile}};
    box.fixtures.push_back(e2e::nodeFixture("doh_server.js", {options.dump()}));
  }
  if (!rdap.is_null()) {
    json options = rdap;
    options["cert"] = certs.certFile;
    options["key"] = certs.keyFile;
    box.fixtures.push_back(e2e::nodeFixture("rdap_service.js", {options.dump()}));
  }
  return box;
}

struct memcheckCase {
  std::string_view name;
  e2e::sandbox box;
  std::vector<std::string> args;
  int status;
  std::string_view lastLine;  // the start of the run's last line on standard error
};

void expectClean(const memcheckCase& c) {
  const auto [run, log] = underMemcheck(c.box, c.args);
  ASSERT_EQ(run.failure, "") << c.name;
  EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err << log << run.fixtureLog;
  EXPECT_NE(run.err.rfind("\n" + std::string(c.lastLine)), std::string::npos) << c.name << "\n"
                                                                              << run.err;
  EXPECT_EQ(findings(log), "") << c.name;
}

// The sanitizers check a sanitized build instead; valgrind cannot run it.
bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

}  // namespace

TEST(Memcheck, WholeRunsLeaveNothingBehind) {
  if (sanitized()) GTEST_SKIP() << "sanitized build";
  // Under valgrind a run is some fifty times slower, which a busy machine can push past the run's
  // own six-second time limits; these runs are asked for on an idle machine.
  if (std::getenv("KELVARO_MEMCHECK") == nullptr) GTEST_SKIP() << "set KELVARO_MEMCHECK=1 to run";
  ASSERT_EQ(access(valgrind, X_OK), 0) << valgrind << " is missing";
  const memcheckCase cases[] = {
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
  for (const auto& c : cases) expectClean(c);
}

TEST(Memcheck, FailedRunsLeaveNothingBehind) {
  if (sanitized()) GTEST_SKIP() << "sanitized build";
  // Under valgrind a run is some fifty times slower, which a busy machine can push past the run's
  // own six-second time limits; these runs are asked for on an idle machine.
  if (std::getenv("KELVARO_MEMCHECK") == nullptr) GTEST_SKIP() << "set KELVARO_MEMCHECK=1 to run";
  ASSERT_EQ(access(valgrind, X_OK), 0) << valgrind << " is missing";
  json badHttps = httpsRecord;
  badHttps["answer"][0]["data"]["params"] = {{5, "00"}, {1, "026832"}};
  const json badEch = {{"web.shop.test. A", address}, {"web.shop.test. HTTPS", badHttps}};
  const std::string plain(plainResolver), doh(dohResolver);
  const memcheckCase cases[] = {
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
  for (const auto& c : cases) expectClean(c);
}
