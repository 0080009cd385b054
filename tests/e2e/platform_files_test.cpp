// Local files that the platform's libraries read on the program's behalf (OpenSSL's configuration
// and its trusted certificates, the C library's resolver configuration), made FIFOs or devices: no
// run outlives its time limits, and a refused certificate file is named in the failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/harness.h"
#include "support/odd_files.h"
#include "support/shop_scenario.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const json record = {
    {"handle", "NET-192-0-2-0-1"},
    {"events", {{{"eventAction", "registration"}, {"eventDate", "2009-02-18T12:22:04Z"}}}}};

// A whole run over plain DNS (no TLS before the RDAP request), or over DNS over HTTPS by name,
// trusting the test CA through SSL_CERT_FILE alone; each test changes the environment.
testSupport::sandbox runSandbox() {
  auto box = testSupport::shopRunSandbox(record);
  box.environment.emplace_back("SSL_CERT_DIR", "/nonexistent");
  box.environment.emplace_back("OPENSSL_CONF", "");
  // Every run here ends well within this once fixed; reaching it shows a hang.
  box.limit = std::chrono::seconds(30);
  return box;
}

// Runs the case's box and checks its status and that standard error holds the text.
void expectRun(const std::string& name, const testSupport::sandbox& box,
               const std::vector<std::string>& args, int status, const std::string& text) {
  const auto run = testSupport::runKelvaro(box, args);
  ASSERT_EQ(run.failure, "") << name;
  EXPECT_EQ(run.status, status) << name << "\n" << run.err << run.fixtureLog;
  EXPECT_NE(run.err.find(text), std::string::npos) << name << "\n" << run.err;
}

void setVariable(testSupport::sandbox& box, const std::string& name, const std::string& value) {
  for (auto& [key, old] : box.environment) {
    if (key == name) {
      old = value;
      return;
    }
  }
  box.environment.emplace_back(name, value);
}

const std::vector<std::string> plainRun = {"+127.0.0.1:53", "web.shop.test"};
const std::vector<std::string> dohRun = {"+https://dns.resolver.test/dns-query", "web.shop.test"};

}  // namespace

// The issuer that the handshake needs is looked up in SSL_CERT_DIR under its subject hash: a
// regular file there is used, a FIFO or a device ends the look-up instead of the run.
TEST(PlatformFiles, HashedCertificateFolderHoldsNoHandshake) {
  const testSupport::oddFiles odd("platform-cert-dir");
  const std::string hash = testSupport::certificates().caHash;
  ASSERT_NE(hash, "");
  struct {
    std::string name;
    fs::path atZero;
    int status;
    std::string line;
  } const cases[] = {
      {"the CA", testSupport::certificates().caFile, 0,
       "Registration:\t18 Feb 2009 12:22:04 UTC\n"},
      {"a FIFO", odd.fifo, 1,
       "Critical error: can't finish whois request: can't get proper response from whois: "},
      {"a link to /dev/zero", odd.zeroLink, 1, "unable to get local issuer certificate"},
  };
  for (const auto& c : cases) {
    const fs::path folder = odd.dir / "certs";
    fs::remove_all(folder);
    fs::create_directory(folder);
    fs::create_symlink(c.atZero, folder / (hash + ".0"));
    auto box = runSandbox();
    setVariable(box, "SSL_CERT_FILE", "");
    setVariable(box, "SSL_CERT_DIR", (odd.dir / "empty").string() + ":" + folder.string());
    expectRun(c.name, box, plainRun, c.status, c.line);
  }
}

// OPENSSL_CONF naming a FIFO or a device counts as a missing configuration.
TEST(PlatformFiles, OpensslConfigurationThatIsNotAFileIsSkipped) {
  const testSupport::oddFiles odd("platform-openssl-conf");
  struct {
    std::string name;
    fs::path file;
    int status;
    std::string line;
  } const cases[] = {
      {"a FIFO", odd.fifo, 0, "Registration:\t18 Feb 2009 12:22:04 UTC\n"},
      {"a link to /dev/zero", odd.zeroLink, 0, "Registration:\t18 Feb 2009 12:22:04 UTC\n"},
  };
  for (const auto& c : cases) {
    auto box = runSandbox();
    setVariable(box, "OPENSSL_CONF", c.file.string());
    expectRun(c.name, box, plainRun, c.status, c.line);
  }
}

// /etc/resolv.conf as a FIFO or a link to /dev/zero: the C library's resolver would wait on it for
// good or read it without end, so no host-name look-up starts. The RDAP hosts and a DNS-over-HTTPS
// server's name fail at once, saying why.
TEST(PlatformFiles, ResolverConfigurationThatIsNotAFileStartsNoLookUp) {
  const testSupport::oddFiles odd("platform-resolv-conf");
  struct {
    std::string name;
    fs::path file;
    std::vector<std::string> args;
    std::string line;
  } const cases[] = {
      {"a FIFO, RDAP", odd.fifo, plainRun,
       "Critical error: can't finish whois request: can't get proper response from whois: "},
      {"a link to /dev/zero, RDAP", odd.zeroLink, plainRun,
       "rdap-bootstrap.arin.net (/etc/resolv.conf is not a regular file)\n"},
      {"a FIFO, DNS over HTTPS", odd.fifo, dohRun,
       "dialing \"dns.resolver.test:443\": resolving hostname: lookup dns.resolver.test: "
       "/etc/resolv.conf is not a regular file\n"},
  };
  for (const auto& c : cases) {
    auto box = runSandbox();
    box.resolvConfSource = c.file.string();
    // Should the C library read /dev/zero after all, it runs out of address space, not the host
    // out of memory; a sanitized build reserves far more address space than that to start.
    if (!testSupport::sanitizedBuild()) box.wrapper = {"/usr/bin/prlimit", "--as=2147483648", "--"};
    const auto started = std::chrono::steady_clock::now();
    expectRun(c.name, box, c.args, 1, c.line);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.name;
  }
}

// A certificate file that is not read says so in the handshake's failure.
TEST(PlatformFiles, RefusedCertificateFileIsNamedInTheFailure) {
  const testSupport::oddFiles odd("platform-cert-file");
  std::ofstream(odd.dir / "empty.pem") << "";
  struct {
    std::string name;
    std::string file;
    std::vector<std::string> args;
    std::string tail;
  } const cases[] = {
      {"standard input, RDAP", "/dev/stdin", plainRun,
       "unable to get local issuer certificate (SSL_CERT_FILE not used: /dev/stdin is not a "
       "regular file)\n"},
      {"a FIFO, DNS over HTTPS", odd.fifo.string(), dohRun,
       "(SSL_CERT_FILE not used: " + odd.fifo.string() + " is not a regular file)\n"},
      {"no certificate in it", (odd.dir / "empty.pem").string(), plainRun,
       "(SSL_CERT_FILE not used: " + (odd.dir / "empty.pem").string() +
           " holds no PEM certificate)\n"},
  };
  for (const auto& c : cases) {
    auto box = runSandbox();
    setVariable(box, "SSL_CERT_FILE", c.file);
    expectRun(c.name, box, c.args, 1, c.tail);
  }
}
