// The real binary with a DNS-over-HTTPS resolver: the fixture server runs on port 443 inside the
// sandbox, with a certificate from the test CA that the binary trusts through SSL_CERT_FILE.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "support/harness.h"
#include "support/shop_scenario.h"

namespace {

using nlohmann::json;

// The resolver URL as the binary writes it in error text, with the default port spelled out; the
// 404 case appends the resolver's query string to it.
const std::string server = "https://dns.resolver.test:443/dns-query";

// Builds a sandbox in which dns.resolver.test and other.test both point at loopback, the DoH
// fixture serves the given scenario, and SSL_CERT_FILE names the test CA. A scenario without
// "answers" gets the shared shop answers, so tests that only change routes still resolve
// web.shop.test. selfSigned is passed to the fixture for the self-signed certificate case.
testSupport::sandbox dohSandbox(json scenario, bool selfSigned = false) {
  if (!scenario.contains("answers")) scenario["answers"] = testSupport::shopAnswers("00ff");
  testSupport::sandbox box;
  // other.test reaches the same fixture, whose certificate the "certificate for another name" case
  // expects to fail for that name.
  box.hosts += "127.0.0.1 dns.resolver.test other.test\n";
  box.fixtures = {testSupport::dohServerFixture(std::move(scenario), selfSigned)};
  box.environment = {{"SSL_CERT_FILE", testSupport::certificates().caFile}};
  return box;
}

// Every expected error starts with this fixed text, then the cause; tests compare only a prefix,
// so cause may be cut short.
std::string lookupFailure(const std::string& cause) {
  return "Critical error: can't finish DNS lookup: can't resolve 'web.shop.test': " + cause;
}

}  // namespace

TEST(DohRun, ResolvesAndProbesEchThroughTheServer) {
  struct {
    std::string resolver;
    bool http1Only;
  } const cases[] = {
      {"+https://dns.resolver.test/dns-query", false},
      {"+dns.resolver.test", true},
  };
  for (const auto& c : cases) {
    // With http1Only the fixture offers only HTTP/1.1, so the ALPN check below expects "http/1.1"
    // instead of "h2".
    auto box = dohSandbox({{"http1Only", c.http1Only}});
    // A proxy from the environment is not used: nothing listens there.
    for (const char* name : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
      // Port 9 on loopback has no listener, so a run that honoured any of these variables could
      // not finish the lookup.
      box.environment.emplace_back(name, "http://127.0.0.1:9");
    }
    const auto run = testSupport::runKelvaro(box, {"+4", c.resolver, "web.shop.test"});
    // failure reports a harness problem, not the binary's own exit status.
    ASSERT_EQ(run.failure, "") << c.resolver;
    EXPECT_TRUE(
        run.err.starts_with("\nDNS:\thttps://dns.resolver.test/dns-query\n\n"
                            "URL:\tweb.shop.test\nIP:\t192.0.2.10\nECH:\ttrue\n"))
        << c.resolver << "\n"
        << run.err << run.fixtureLog;

    // Two requests are expected: the address stage and the ECH stage, in that order.
    const auto seen = testSupport::dohRequestsSeen(run.fixtureLog);
    ASSERT_EQ(seen.size(), 2u) << run.fixtureLog;
    for (const auto& request : seen) {
      EXPECT_EQ(request["method"], "GET");
      EXPECT_EQ(request["path"], "/dns-query");
      // ID 0 and the flags word 0x0100 are the first four bytes: "AAAB" in base64url.
      EXPECT_TRUE(std::regex_match(request["query"].get<std::string>(),
                                   std::regex("dns=AAAB[A-Za-z0-9_-]+")))
          << request["query"];
      EXPECT_EQ(request["authority"], "dns.resolver.test:443");
      EXPECT_EQ(request["alpn"], c.http1Only ? "http/1.1" : "h2");
      EXPECT_EQ(request["headers"]["accept"], "application/dns-message");
      // The binary sends no User-Agent header at all.
      EXPECT_FALSE(request["headers"].contains("user-agent"));
    }
    // The first request opens a fresh TLS session; only the second may resume it.
    EXPECT_EQ(seen[0]["resumed"], false);
    EXPECT_EQ(seen[1]["resumed"], true) << "the ECH stage resumes the address stage's TLS session";
  }
}

// Each case breaks the exchange a different way. The run must exit with 1 and its critical error
// must start with want. The "ERROR response received" line must not appear; only the silent-server
// test below expects it.
TEST(DohRun, ExchangeFailuresEndTheRun) {
  struct {
    std::string name, resolver;
    json scenario;
    std::string hosts;  // extra /etc/hosts lines
    bool selfSigned;
    std::string want;  // start of the critical error line
  } const cases[] = {
      {"404",
       "+https://dns.resolver.test/dns-query?name=x",
       {{"routes", {{"/dns-query", {{"status", 404}}}}}},
       "",
       false,
       lookupFailure("expected status 200, got 404 from " + server + "?name=x\n")},
      {"non-zero ID",
       "+dns.resolver.test",
       {{"routes", {{"/dns-query", {{"id", 4660}}}}}},
       "",
       false,
       lookupFailure("dns: id mismatch\n")},
      {"certificate for another name", "+other.test", json::object(), "", false,
       lookupFailure("requesting https://other.test:443/dns-query: SSL")},
      {"self-signed certificate", "+dns.resolver.test", json::object(), "", true,
       lookupFailure("requesting " + server + ": SSL certificate problem: self-signed")},
      {"unknown host", "+unknown.resolver.test", json::object(), "", false,
       lookupFailure("failed to init http client: initializing http transport: bootstrapping "
                     "https://unknown.resolver.test:443/dns-query: dialing "
                     "\"unknown.resolver.test:443\": resolving hostname: ")},
  };
  for (const auto& c : cases) {
    auto box = dohSandbox(c.scenario, c.selfSigned);
    // Every case shown leaves hosts empty, so this adds nothing after dohSandbox's lines.
    box.hosts += c.hosts;
    const auto run = testSupport::runKelvaro(box, {"+4", c.resolver, "web.shop.test"});
    ASSERT_EQ(run.failure, "") << c.name;
    EXPECT_EQ(run.status, 1) << c.name;
    // Searching from the first "Critical error: " skips any report lines written before it.
    const auto at = run.err.find("Critical error: ");
    ASSERT_NE(at, std::string::npos) << c.name << "\n" << run.err;
    // A prefix match, because the SSL and hostname causes end in text that the TLS library and the
    // system resolver choose.
    EXPECT_TRUE(run.err.substr(at).starts_with(c.want)) << c.name << "\n" << run.err;
    EXPECT_EQ(run.err.find("ERROR response received"), std::string::npos) << c.name;
  }
}

// User information in the resolver argument must turn into an Authorization header. "ECH: true"
// shows that the fixture route with a user still answered the lookup.
TEST(DohRun, UserInformationBecomesBasicAuthorisation) {
  const auto run =
      testSupport::runKelvaro(dohSandbox({{"routes", {{"/dns-query", {{"user", "alice"}}}}}}),
                              {"+4", "+alice@dns.resolver.test", "web.shop.test"});
  ASSERT_EQ(run.failure, "");
  EXPECT_NE(run.err.find("\nIP:\t192.0.2.10\nECH:\ttrue\n"), std::string::npos) << run.err;
  const auto seen = testSupport::dohRequestsSeen(run.fixtureLog);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0]["headers"]["authorization"], "Basic YWxpY2U6");
}

TEST(DohRun, ConnectsToTheServerAddressesInOrder) {
  // 127.0.0.2 refuses; 127.0.0.3 is the next address, before any IPv6 one.
  auto box = dohSandbox({{"hosts", {"::1", "127.0.0.3"}}});
  box.hosts = "::1 dns.resolver.test\n127.0.0.3 dns.resolver.test\n127.0.0.2 dns.resolver.test\n";
  const auto run = testSupport::runKelvaro(box, {"+4", "+dns.resolver.test", "web.shop.test"});
  ASSERT_EQ(run.failure, "");
  EXPECT_NE(run.err.find("\nECH:\ttrue\n"), std::string::npos) << run.err;
  const auto seen = testSupport::dohRequestsSeen(run.fixtureLog);
  ASSERT_EQ(seen.size(), 2u);
  // Both the address stage and the resumed ECH stage must have arrived on 127.0.0.3.
  for (const auto& request : seen) EXPECT_EQ(request["local"], "127.0.0.3");
}

// The silent route never answers. The regex captures the cause from the ERROR line, and \1 makes
// the critical error repeat that same cause. regex_match over all of err means nothing else is
// written.
TEST(DohRun, SilentServerWritesTheErrorReportLine) {
  const auto run =
      testSupport::runKelvaro(dohSandbox({{"routes", {{"/dns-query", {{"silent", true}}}}}}),
                              {"+4", "+dns.resolver.test", "web.shop.test"});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.status, 1);
  const std::regex want(
      "\nDNS:\thttps://dns.resolver.test/dns-query\n\nURL:\tweb.shop.test\n"
      "ERROR response received addr=https://dns.resolver.test:443/dns-query proto=tcp "
      "status=\"requesting https://dns.resolver.test:443/dns-query: ([^\"\n]+)\"\n" +
      std::string("Critical error: can't finish DNS lookup: can't resolve 'web.shop.test': "
                  "requesting https://dns.resolver.test:443/dns-query: \\1\n"));
  EXPECT_TRUE(std::regex_match(run.err, want)) << run.err;
}
