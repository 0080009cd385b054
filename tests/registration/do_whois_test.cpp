// The RDAP request against local services: redirects, the source line, bodies of every kind,
// time limits, certificates and proxies.
#include "registration/do_whois.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>

#include "https/tls_setup.h"
#include "settings.h"
#include "support/failing_allocation.h"
#include "support/fake_environment.h"
#include "support/harness.h"
#include "support/odd_files.h"
#include "support/rdap_fixture.h"

using namespace kelvaro;
using namespace testSupport;

namespace {

using namespace std::chrono_literals;

struct whoisRun {
  Result<whoisRecord> result;
  std::string printed;
};

whoisRun runWhois(std::string_view address, const whoisOptions& options) {
  testing::internal::CaptureStderr();
  auto tls = newTlsContext();
  if (!tls) return {std::unexpected(tls.error()), ""};
  auto result = doWhois(address, options, *tls);
  return {std::move(result), testing::internal::GetCapturedStderr()};
}

// A loopback TCP port whose listener never accepts: with backlog 0 and one waiting connection,
// further connection attempts hang; without, connections stand but nothing is ever answered.
struct deafPort {
  int listener = -1;
  int filler = -1;
  int port = 0;
  explicit deafPort(bool full) {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    (void)bind(listener, reinterpret_cast<sockaddr*>(&address), length);
    (void)listen(listener, full ? 0 : 16);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    if (full) {
      filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      (void)connect(filler, reinterpret_cast<sockaddr*>(&address), length);
    }
  }
  deafPort(const deafPort&) = delete;
  deafPort& operator=(const deafPort&) = delete;
  ~deafPort() {
    if (filler >= 0) close(filler);
    close(listener);
  }
};

// The descriptors this process has open.
std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

}  // namespace

class DoWhois : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Each run's trust store is read at its first verified handshake.
    setenv("SSL_CERT_FILE", testSupport::certificates().caFile.c_str(), 1);
    services.start();
  }
  static void TearDownTestSuite() { services.stop(); }
  void SetUp() override { ASSERT_EQ(services.failure, ""); }

  static int port(const std::string& service) { return services.ports.at(service); }

  static std::string base(const std::string& service, std::string_view path,
                          std::string_view host = "boot.registry.test",
                          std::string_view scheme = "https") {
    return std::string(scheme) + "://" + std::string(host) + ":" + std::to_string(port(service)) +
           std::string(path);
  }

  static whoisOptions options(std::string registry) {
    whoisOptions made;
    made.registry = std::move(registry);
    made.exchange.overallLimit = 20s;
    made.exchange.environment = fakeEnvironment({});
    for (const auto* host : {"boot.registry.test", "rdap.registry.test", "plain.registry.test"}) {
      for (const auto& [service, number] : services.ports) {
        made.exchange.pinnedHosts.push_back(std::string(host) + ":" + std::to_string(number) +
                                            ":127.0.0.1");
      }
    }
    return made;
  }

  static std::string sourceLine(const std::string& service) {
    return "\nWhois record source: rdap.registry.test:" + std::to_string(port(service)) + "\n";
  }

  static inline rdapFixture services;
};

TEST_F(DoWhois, FollowsTheBootstrapToTheRegistry) {
  struct {
    std::string service, address, version;
  } const cases[] = {
      {"main", "192.0.2.1", "2.0"},
      {"main", "2001:db8::1", "2.0"},
      {"h1", "192.0.2.1", "1.1"},
  };
  for (const auto& c : cases) {
    const auto run = runWhois(c.address, options(base(c.service, "/bootstrap/ip/")));
    ASSERT_TRUE(run.result.has_value()) << c.service << ": " << run.result.error().text;
    EXPECT_EQ(run.result->Handle, c.service == "main" ? "MAIN-NET" : "H1-NET");
    EXPECT_EQ(run.result->Name, c.address) << "the address goes into the path as it is";
    EXPECT_EQ(run.result->Type, c.version) << "HTTP/2 when the server offers it";
    EXPECT_EQ(run.printed, sourceLine(c.service));
  }
}

TEST_F(DoWhois, StopsAfterTenRequestsAndReusesTheConnection) {
  const auto connections = [] {
    auto counted = runWhois("", options(base("plain", "/connections", "127.0.0.1", "http"))).result;
    return counted ? std::stoi(counted->Handle) : -1;
  };
  const int before = connections();
  const auto nine = runWhois("192.0.2.1", options(base("main", "/chain/9/")));
  ASSERT_TRUE(nine.result.has_value()) << nine.result.error().text;
  EXPECT_EQ(nine.result->Handle, base("main", "/chain/1/192.0.2.1")) << "the Referer";
  EXPECT_EQ(nine.result->Name, "GET kelvaro/" + settings::VERSION);
  EXPECT_EQ(nine.result->Type, "gzip");
  EXPECT_EQ(nine.result->Country, "no-accept");
  EXPECT_EQ(nine.printed,
            "\nWhois record source: boot.registry.test:" + std::to_string(port("main")) + "\n");
  EXPECT_EQ(connections(), before + 1);

  const auto ten = runWhois("192.0.2.1", options(base("main", "/chain/10/")));
  ASSERT_FALSE(ten.result.has_value());
  EXPECT_EQ(ten.result.error().text,
            "can't get proper response from whois: Get \"/chain/0/192.0.2.1\": stopped after 10 "
            "redirects");
  EXPECT_EQ(ten.printed, "");
}

TEST_F(DoWhois, SendsRefererExceptFromHttpsToHttp) {
  struct {
    std::string registry, want;
  } const cases[] = {
      {base("main", "/echo/"), "no-referer"},
      {base("main", "/to-plain/"), "no-referer"},
      {base("plain", "/to-https/", "plain.registry.test", "http"),
       base("plain", "/to-https/x", "plain.registry.test", "http")},
  };
  for (const auto& c : cases) {
    const auto run = runWhois("x", options(c.registry));
    ASSERT_TRUE(run.result.has_value()) << c.registry << ": " << run.result.error().text;
    EXPECT_EQ(run.result->Handle, c.want) << c.registry;
  }
}

TEST_F(DoWhois, JudgesTheBodyNotTheStatus) {
  const std::string path = base("main", "/");
  const std::string gzipFailure = "can't read response body: gzip: ";
  struct {
    std::string path, want;  // want: the record's handle, or the error text
    bool ok, sourcePrinted;
  } const cases[] = {
      {"notfound-rdap/", "", true, true},
      {"notfound-empty/", "response body is empty", false, true},
      {"html/", "can't unmarshal json: invalid character '<' looking for beginning of value", false,
       true},
      {"gzip/", "GZIP-NET", true, true},
      {"gzip-broken/deflate-cut/", gzipFailure + "unexpected end of the compressed stream", false,
       true},
      {"gzip-broken/no-trailer/", gzipFailure + "unexpected end of the compressed stream", false,
       true},
      {"gzip-broken/trailer-cut/", gzipFailure + "unexpected end of the compressed stream", false,
       true},
      {"gzip-broken/bad-crc/", gzipFailure + "invalid compressed data: incorrect data check", false,
       true},
      {"gzip-broken/bad-length/", gzipFailure + "invalid compressed data: incorrect length check",
       false, true},
      {"badgzip/", gzipFailure + "invalid header", false, true},
      {"zlib/", gzipFailure + "invalid header", false, true},
      {"deflate/", gzipFailure + "invalid header", false, true},
      {"gzip-members/two/", "GZIP-NET", true, true},
      {"gzip-members/empty-around/", "GZIP-NET", true, true},
      {"gzip-members/junk-after/", gzipFailure + "data after the end of the compressed stream",
       false, true},
      {"gzip-members/cut-after/", gzipFailure + "unexpected end of the compressed stream", false,
       true},
      {"bomb/", "can't read response body: response body is larger than 32 MiB", false, true},
      {"gzip-members/bomb/", "can't read response body: response body is larger than 32 MiB", false,
       true},
      {"no-location/", "NO-LOCATION", true, true},
      {"bad-location/",
       "can't get proper response from whois: Get \"" + path +
           "bad-location/x\": failed to parse Location header \"http://[::1\": Bad IPv6 address",
       false, false},
      {"bad-escape/",
       "can't get proper response from whois: Get \"" + path +
           "bad-escape/x\": failed to parse Location header \"/a%zz/b\": invalid percent-escape "
           "\"%zz\"",
       false, false},
      {"frag/", "/frag-query/x?q=2", true, true},
      // A blank goes out as %20 (not "+"), a backslash and a quote escaped too.
      {"odd-location/", "/frag-query/x?a%20b%5Cc%22d", true, true},
  };
  for (const auto& c : cases) {
    const auto run = runWhois("x", options(path + c.path));
    EXPECT_EQ(run.result.has_value(), c.ok) << c.path;
    EXPECT_EQ(run.result ? run.result->Handle : run.result.error().text, c.want) << c.path;
    EXPECT_EQ(run.printed, c.sourcePrinted ? "\nWhois record source: boot.registry.test:" +
                                                 std::to_string(port("main")) + "\n"
                                           : "")
        << c.path;
  }
}

// Fields after a chunked body (a trailer) that would begin a response if they were a header: they
// are ignored, print no second source line, follow no redirect, and a gzip body cut short stays
// cut.
TEST_F(DoWhois, IgnoresTheTrailer) {
  const std::string cut = "can't read response body: gzip: unexpected end of the compressed stream";
  struct {
    std::string path, want;  // want: the record's handle, or the error text
  } const cases[] = {
      {"/trailer/redirect/", "TRAILER-NET"},
      {"/trailer/gzip-redirect/", cut},
      {"/trailer/gzip-status/", cut},
  };
  for (const auto& c : cases) {
    const auto run = runWhois("x", options(base("h1", c.path)));
    EXPECT_EQ(run.result ? run.result->Handle : run.result.error().text, c.want) << c.path;
    EXPECT_EQ(run.printed,
              "\nWhois record source: boot.registry.test:" + std::to_string(port("h1")) + "\n")
        << c.path;
  }
}

TEST_F(DoWhois, HidesThePasswordOfTheUrl) {
  const auto run =
      runWhois("x", options(base("main", "/bad-location/", "user:secret@boot.registry.test")));
  ASSERT_FALSE(run.result.has_value());
  EXPECT_TRUE(run.result.error().text.starts_with(
      "can't get proper response from whois: Get \"https://user:***@boot.registry.test:"))
      << run.result.error().text;
}

TEST_F(DoWhois, TimeLimitCoversEveryRequestAndTheBody) {
  auto slow = options(base("main", "/slow-header/"));
  slow.exchange.overallLimit = 1500ms;
  const auto header = runWhois("x", slow);
  ASSERT_FALSE(header.result.has_value());
  EXPECT_EQ(header.result.error().text,
            "can't get proper response from whois: Get \"" + base("main", "/slow-header/x") +
                "\": request cancelled (client time-out passed while awaiting headers)");
  EXPECT_EQ(header.printed, "");

  slow.registry = base("main", "/slow-chain/5/");
  const auto hops = runWhois("x", slow);
  ASSERT_FALSE(hops.result.has_value()) << "each answer is in time, the six together are not";
  EXPECT_TRUE(hops.result.error().text.ends_with(
      "\": request cancelled (client time-out passed while awaiting headers)"))
      << hops.result.error().text;

  slow.registry = base("main", "/slow-body/");
  const auto body = runWhois("x", slow);
  ASSERT_FALSE(body.result.has_value());
  EXPECT_EQ(
      body.result.error().text,
      "can't read response body: request cancelled (client time-out passed while reading body)");
  EXPECT_NE(body.printed, "");
}

TEST_F(DoWhois, LimitsTheConnectionPhase) {
  const deafPort handshake(false);
  const deafPort connecting(true);
  struct {
    int port;
    std::string cause;
  } const cases[] = {
      {handshake.port, "TLS handshake timed out after 1 s"},
      {connecting.port, "connection attempt timed out after 1 s"},
  };
  for (const auto& c : cases) {
    auto limited = options("https://127.0.0.1:" + std::to_string(c.port) + "/ip/");
    limited.exchange.overallLimit = 0s;
    limited.exchange.connectLimit = 1s;
    limited.exchange.handshakeLimit = 1s;
    const auto run = runWhois("x", limited);
    ASSERT_FALSE(run.result.has_value()) << c.cause;
    EXPECT_EQ(run.result.error().text,
              "can't get proper response from whois: Get \"https://127.0.0.1:" +
                  std::to_string(c.port) + "/ip/x\": " + c.cause);
  }
}

TEST_F(DoWhois, VerifiesCertificatesUnlessSkipped) {
  auto self = options(base("self", "/ip/", "127.0.0.1"));
  const auto refused = runWhois("x", self);
  ASSERT_FALSE(refused.result.has_value());
  EXPECT_TRUE(refused.result.error().text.starts_with(
      "can't get proper response from whois: Get \"" + base("self", "/ip/x", "127.0.0.1") + "\": "))
      << refused.result.error().text;
  EXPECT_NE(refused.result.error().text.find("certificate"), std::string::npos)
      << refused.result.error().text;

  self.exchange.verify = false;
  const auto accepted = runWhois("x", self);
  ASSERT_TRUE(accepted.result.has_value()) << accepted.result.error().text;
  EXPECT_EQ(accepted.result->Handle, "SELF-NET");
}

TEST_F(DoWhois, UsesTheProxyThatTheEnvironmentNames) {
  const std::string proxy = "http://127.0.0.1:" + std::to_string(port("proxy"));
  const std::string secure = base("main", "/ip/", "rdap.registry.test");
  const std::string plain = base("plain", "/ip/", "plain.registry.test", "http");
  struct {
    std::string registry;
    environmentValues environment;
    std::string want;
  } const cases[] = {
      {secure, {{"HTTPS_PROXY", proxy}}, "PROXIED-NET"},
      {secure, {{"https_proxy", proxy}, {"NO_PROXY", "registry.test"}}, "MAIN-NET"},
      {secure, {{"HTTP_PROXY", proxy}}, "MAIN-NET"},
      {plain, {{"HTTP_PROXY", proxy}}, "PLAIN-PROXY"},
      {plain,
       {{"HTTP_PROXY", proxy}, {"REQUEST_METHOD", "GET"}},
       "can't get proper response from whois: Get \"" + plain +
           "x\": refusing to use HTTP_PROXY value in CGI environment"},
  };
  for (const auto& c : cases) {
    auto proxied = options(c.registry);
    proxied.exchange.environment = fakeEnvironment(c.environment);
    const auto run = runWhois("x", proxied);
    EXPECT_EQ(run.result ? run.result->Handle : run.result.error().text, c.want) << c.registry;
  }
}

TEST_F(DoWhois, SendsNoCredentialsWhateverTheUrlHolds) {
  const std::string source =
      "\nWhois record source: user:***@rdap.registry.test:" + std::to_string(port("main")) + "\n";
  for (const auto& registry :
       {base("main", "/to-credentials/"),
        base("main", "/authorization/", "user:s3cretpw@rdap.registry.test")}) {
    const auto run = runWhois("x", options(registry));
    ASSERT_TRUE(run.result.has_value()) << registry << ": " << run.result.error().text;
    EXPECT_EQ(run.result->Handle, "no-authorization") << registry;
    EXPECT_EQ(run.printed, source) << "the password stays hidden on the source line";
  }
}

TEST_F(DoWhois, HidesThePasswordOfAProxyThatCannotBeUsed) {
  // Every password holds both halves, which must never show.
  const std::string longPassword = "S3cr" + std::string(300, 'x') + "3tPw";
  const std::string values[] = {
      "http://user:S3cr3tPw@127.0.0.40:99999",       // a port out of range
      "user:S3cr3tPw@127.0.0.40:99999",              // the same without a scheme
      "ftp://user:S3cr3tPw@127.0.0.40:3128",         // a scheme that is no proxy's
      "http://user:S3cr3tPw@[127.0.0.40:3128",       // an address that does not parse
      "http://user:S3cr3tPw@127.0.0.40\x01:3128",    // a control character
      "http://user:S3cr/3tPw@127.0.0.40:99999",      // a password that is no URL's
      "user:S3cr://3tPw@127.0.0.40:99999",           // "://" in a password without a scheme
      "user:S3cr3tPw@127.0.0.40:99999/x://y",        // "://" in the path without a scheme
      "http://user:S3cr@3tPw@127.0.0.40:99999",      // "@" in the password
      "http://user:S3cr:3tPw@127.0.0.40:99999",      // ":" in the password
      "user:S3cr%3A3tPw@127.0.0.40:99999",           // percent-encoding
      "user:S3crpässwört3tPw@127.0.0.40:99999",      // not ASCII
      "user:" + longPassword + "@127.0.0.40:99999",  // past the length of libcurl's message
  };
  for (const auto& value : values) {
    auto proxied = options(base("main", "/ip/", "rdap.registry.test"));
    proxied.exchange.environment = fakeEnvironment({{"HTTPS_PROXY", value}});
    const auto run = runWhois("x", proxied);
    ASSERT_FALSE(run.result.has_value()) << value;
    const std::string& text = run.result.error().text;
    EXPECT_TRUE(text.starts_with("can't get proper response from whois: Get \"")) << text;
    EXPECT_EQ(text.find("S3cr"), std::string::npos) << text;
    EXPECT_EQ(text.find("3tPw"), std::string::npos) << text;
  }
}

// The credentials of a proxy value reach the proxy, decoded, though libcurl never sees them in
// the value: the plain proxy of the fixture answers with the Proxy-Authorization it got as type.
TEST_F(DoWhois, GivesTheProxyItsCredentials) {
  const std::string plain = base("plain", "/ip/", "plain.registry.test", "http");
  const std::string address = "127.0.0.1:" + std::to_string(port("proxy"));
  struct {
    std::string proxy, want;
  } const cases[] = {
      {"http://" + address, ""},
      {"http://us%65r:p%40ss@" + address, "Basic dXNlcjpwQHNz"},
      {"user:p:w%2Fx@" + address, "Basic dXNlcjpwOncveA=="},
  };
  for (const auto& c : cases) {
    auto proxied = options(plain);
    proxied.exchange.environment = fakeEnvironment({{"HTTP_PROXY", c.proxy}});
    const auto run = runWhois("x", proxied);
    ASSERT_TRUE(run.result.has_value()) << c.proxy << ": " << run.result.error().text;
    EXPECT_EQ(run.result->Handle, "PLAIN-PROXY") << c.proxy;
    EXPECT_EQ(run.result->Type, c.want) << c.proxy;
  }
}

TEST_F(DoWhois, ChecksAnHttpsProxyAgainstTheRunsTrustStore) {
  const auto proxy = [](std::string_view host, const std::string& service) {
    return "https://" + std::string(host) + ":" + std::to_string(port(service));
  };
  struct {
    std::string proxy;
    bool verify;
    std::string want;  // the handle, or a word of the error
  } const cases[] = {
      {proxy("127.0.0.1", "sproxy"), true, "PROXIED-NET"},
      {proxy("127.0.0.1", "sproxy"), false, "PROXIED-NET"},
      {proxy("127.0.0.1", "selfproxy"), true, "certificate"},
      {proxy("127.0.0.1", "selfproxy"), false, "certificate"},
      {proxy("proxy.wrong.test", "sproxy"), true, "certificate"},
  };
  for (const auto& c : cases) {
    auto proxied = options(base("main", "/ip/", "rdap.registry.test"));
    proxied.exchange.verify = c.verify;
    proxied.exchange.environment = fakeEnvironment({{"HTTPS_PROXY", c.proxy}});
    proxied.exchange.pinnedHosts.push_back("proxy.wrong.test:" + std::to_string(port("sproxy")) +
                                           ":127.0.0.1");
    const auto run = runWhois("x", proxied);
    if (c.want == "PROXIED-NET") {
      ASSERT_TRUE(run.result.has_value()) << c.proxy << ": " << run.result.error().text;
      EXPECT_EQ(run.result->Handle, c.want);
    } else {
      ASSERT_FALSE(run.result.has_value()) << c.proxy;
      EXPECT_NE(run.result.error().text.find(c.want), std::string::npos) << run.result.error().text;
    }
  }
}

// Running out of memory at any allocation of a request, the callbacks that libcurl and OpenSSL call
// included, ends it with an error that says so (the cause after the request's own words) or with
// std::bad_alloc from the program's own code, never with an exception through libcurl or another
// failure, and leaves no descriptor open (a socket opened for libcurl is closed again when it
// cannot be kept). The trust store is built at the first verified handshake, from the file named
// by SSL_CERT_FILE or from the hashed folders of SSL_CERT_DIR searched during it: running out
// there never makes the file or the folders count as unusable.
TEST_F(DoWhois, AllocationThatFailsAnywhereLeavesNothingOpen) {
  if (!allocationsCanFail()) GTEST_SKIP() << "sanitized build";
  const auto registry = options(base("main", "/bootstrap/ip/"));
  const oddFiles folder("whois-trust");
  std::filesystem::create_symlink(certificates().caFile,
                                  folder.dir / (certificates().caHash + ".0"));
  struct {
    std::string name;
    std::optional<std::string> file, dir;  // SSL_CERT_FILE and SSL_CERT_DIR; none: unset
  } const trust[] = {
      {"the file of SSL_CERT_FILE", certificates().caFile, folder.dir.string() + "/none"},
      {"the hashed folders of SSL_CERT_DIR", std::nullopt, "/nonexistent:" + folder.dir.string()},
  };
  const std::size_t before = openDescriptors();
  for (const auto& t : trust) {
    const scopedVariable file("SSL_CERT_FILE", t.file);
    const scopedVariable dir("SSL_CERT_DIR", t.dir);
    // A run's TLS context, like the run, does not outlive its first failure.
    std::optional<tlsContext> tls;
    failEachAllocation(
        [&] {
          tls.reset();
          auto made = newTlsContext();
          if (!made) return Result<whoisRecord>(std::unexpected(made.error()));
          tls.emplace(std::move(*made));
          return doWhois("192.0.2.1", registry, *tls);
        },
        [&](const allocationRun<whoisRecord>& run) {
          tls.reset();
          const auto row = t.name + ", " + run.name();
          ASSERT_EQ(openDescriptors(), before) << row;
          if (!run.happened) {
            ASSERT_TRUE(run.result.has_value()) << row << ": " << run.result.error().text;
            EXPECT_GT(run.failing, 20U) << "a whole request makes more allocations than that";
          }
          if (run.result) {
            EXPECT_EQ(run.result->Handle, "MAIN-NET") << row;
          } else {
            EXPECT_TRUE(saysOutOfMemory(run.result.error()))
                << row << ": " << run.result.error().text;
          }
        });
  }
}
