// The real binary against a local plain DNS server: the "URL:", "IP:" and "ECH:" lines and the
// address stage's refusals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/harness.h"
#include "support/shop_scenario.h"

namespace {

using json = nlohmann::json;

json rr(std::string name, std::string type, json data) {
  return {{"name", std::move(name)}, {"type", std::move(type)}, {"data", std::move(data)}};
}

json https(std::string name, int priority, std::string target, json params) {
  return rr(std::move(name), "HTTPS",
            {{"priority", priority}, {"target", std::move(target)}, {"params", std::move(params)}});
}

// Runs the binary against a DNS server that answers from the scenario; returns standard error up to
// and including the "ECH:" line (the RDAP request that follows has no server here).
testSupport::runResult runAgainst(const json& answers, std::vector<std::string> args,
                                  std::string resolvConf = "nameserver 127.0.0.1\n") {
  testSupport::sandbox box;
  box.resolvConf = std::move(resolvConf);
  box.fixtures = {testSupport::nodeFixture("dns_server.js", {json{{"answers", answers}}.dump()})};
  return testSupport::runKelvaro(box, args);
}

std::string upToEch(const std::string& err) {
  const auto ech = err.find("ECH:\t");
  if (ech == std::string::npos) return err;
  return err.substr(0, err.find('\n', ech) + 1);
}

const json cnameChain = {
    {"answer",
     {rr("web.shop.test.", "CNAME", "cdn.shop.test."), rr("cdn.shop.test.", "A", "192.0.2.10")}}};

}  // namespace

TEST(PlainDnsRun, PrintsTheChosenAddress) {
  struct {
    std::string_view name;
    json answers;
    std::vector<std::string> args;
    std::string_view want;
  } const cases[] = {
      {"A through a CNAME chain",
       {{"web.shop.test. A", cnameChain}},
       {"+127.0.0.1:53", "web.shop.test"},
       "\nDNS:\t127.0.0.1:53\n\nURL:\tweb.shop.test\nIP:\t192.0.2.10\nECH:\tfalse\n"},
      {"first A in section order",
       {{"web.shop.test. A",
         {{"answer",
           {rr("web.shop.test.", "A", "192.0.2.20"), rr("web.shop.test.", "A", "192.0.2.10")}}}}},
       {"web.shop.test", "+127.0.0.1:53"},
       "\nDNS:\t127.0.0.1:53\n\nURL:\tweb.shop.test\nIP:\t192.0.2.20\nECH:\tfalse\n"},
      {"AAAA in RFC 5952 form",
       {{"web.shop.test. AAAA",
         {{"answer", {rr("web.shop.test.", "AAAA", "2001:db8:0:0:1:0:0:1")}}}}},
       {"+6", "+[::1]:53", "https://Web.Shop.Test/page"},
       "\nDNS:\t[::1]:53\n\nURL:\tweb.shop.test\nIP:\t2001:db8::1:0:0:1\nECH:\tfalse\n"},
      {"IPv4-mapped AAAA as dotted",
       {{"web.shop.test. AAAA", {{"answer", {rr("web.shop.test.", "AAAA", "::ffff:c000:20a")}}}}},
       {"+6", "web.shop.test"},
       "\nDNS:\t127.0.0.1:53 (system)\n\nURL:\tweb.shop.test\nIP:\t192.0.2.10\nECH:\tfalse\n"},
  };
  for (const auto& c : cases) {
    const auto run = runAgainst(c.answers, c.args);
    ASSERT_EQ(run.failure, "") << c.name;
    EXPECT_EQ(upToEch(run.err), c.want) << c.name << "\n" << run.fixtureLog;
    EXPECT_EQ(run.out, "") << c.name;
  }
}

TEST(PlainDnsRun, RefusesResponsesWithoutAnAddress) {
  struct {
    std::string_view name;
    json answers;
    std::vector<std::string> args;
    std::string_view error;
  } const cases[] = {
      {"only A records for +6",
       {{"web.shop.test. AAAA", {{"answer", json::array()}}}},
       {"+6", "web.shop.test"},
       "no IP found"},
      {"NXDOMAIN", json::object(), {"+4", "web.shop.test"}, "no IP found"},
      {"QR clear",
       {{"web.shop.test. A",
         {{"qr", false}, {"answer", {rr("web.shop.test.", "A", "192.0.2.1")}}}}},
       {"+4", "web.shop.test"},
       "response from DNS doesn't contain IP"},
      {"Z set",
       {{"web.shop.test. A", {{"z", true}, {"answer", {rr("web.shop.test.", "A", "192.0.2.1")}}}}},
       {"+4", "web.shop.test"},
       "response from DNS doesn't contain IP"},
  };
  for (const auto& c : cases) {
    const auto run = runAgainst(c.answers, c.args);
    ASSERT_EQ(run.failure, "") << c.name;
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err, "\nDNS:\t127.0.0.1:53 (system)\n\nURL:\tweb.shop.test\nCritical error: " +
                           std::string(c.error) + "\n")
        << c.name;
  }
}

TEST(PlainDnsRun, ReportsWhetherTheHttpsRecordAdvertisesEch) {
  const json address = {{"answer", {rr("web.shop.test.", "A", "192.0.2.1")}}};
  json echInAdditional = {{"answer", json::array()}};
  echInAdditional["additional"] = json::array(
      {rr("x.shop.test.", "SVCB", {{"priority", 1}, {"target", "."}, {"params", {{5, "01"}}}})});
  struct {
    std::string_view name;
    json httpsAnswer;
    std::string_view want;
  } const cases[] = {
      {"alpn and ech",
       {{"answer", {https("web.shop.test.", 1, ".", {{1, "026832"}, {5, "0a0b0c"}})}}},
       "true"},
      {"alpn only", {{"answer", {https("web.shop.test.", 1, ".", {{1, "026832"}})}}}, "false"},
      {"alias mode",
       {{"answer", {https("web.shop.test.", 0, "cdn.shop.test.", json::array())}}},
       "false"},
      {"empty ech value", {{"answer", {https("web.shop.test.", 1, ".", {{5, ""}})}}}, "true"},
      {"ech in the additional section", echInAdditional, "true"},
      {"TXT with ech=",
       {{"answer", {rr("web.shop.test.", "TXT", json::array({"tech=1"}))}}},
       "true"},
      {"SERVFAIL", {{"rcode", 2}}, "false"},
  };
  for (const auto& c : cases) {
    const json answers = {{"web.shop.test. A", address}, {"web.shop.test. HTTPS", c.httpsAnswer}};
    const auto run = runAgainst(answers, {"+127.0.0.1:53", "web.shop.test"});
    ASSERT_EQ(run.failure, "") << c.name;
    EXPECT_NE(run.err.find("IP:\t192.0.2.1\nECH:\t" + std::string(c.want) + "\n"),
              std::string::npos)
        << c.name << "\n"
        << run.err;
  }
}

TEST(PlainDnsRun, MalformedHttpsRecordEndsTheRunAfterTheAddress) {
  const json answers = {
      {"web.shop.test. A", {{"answer", {rr("web.shop.test.", "A", "192.0.2.1")}}}},
      {"web.shop.test. HTTPS",
       {{"answer", {https("web.shop.test.", 1, ".", {{5, ""}, {1, "026832"}})}}}}};
  const auto run = runAgainst(answers, {"+127.0.0.1:53", "web.shop.test"});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(
      run.err.starts_with("\nDNS:\t127.0.0.1:53\n\nURL:\tweb.shop.test\nIP:\t192.0.2.1\n"
                          "Critical error: can't finish DNS lookup with HTTPS RRTYPE: "
                          "can't resolve 'web.shop.test': "))
      << run.err;
}

// The server is dialed before the query is packed: one that cannot be reached (the namespace has no
// route beyond loopback) is what the run reports, whatever the name.
TEST(PlainDnsRun, NamesThatCannotBeEncodedFailTheExchange) {
  const std::string label64(64, 'a');
  struct {
    std::string_view name;
    std::string resolver, host, cause;
  } const cases[] = {
      {"empty label", "127.0.0.1:53", "web..shop.test", ""},
      {"label over 63 bytes", "127.0.0.1:53", label64 + ".test",
       "exchanging with 127.0.0.1:53 over udp: dns: label length overflow\n"},
      {"label over 63 bytes, server out of reach", "192.0.2.53:53", label64 + ".test",
       "dialing 192.0.2.53:53 over udp: dial udp 192.0.2.53:53: network is unreachable\n"},
  };
  for (const auto& c : cases) {
    const auto run = runAgainst(json::object(), {"+" + c.resolver, c.host});
    ASSERT_EQ(run.failure, "") << c.name;
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.fixtureLog.find("question"), std::string::npos) << c.name << ": a query went out";
    const auto head = "\nDNS:\t" + c.resolver + "\n\nURL:\t" + c.host +
                      "\nCritical error: can't finish DNS lookup: can't resolve '" + c.host + "': ";
    if (c.cause.empty()) {
      EXPECT_TRUE(run.err.starts_with(head)) << c.name << "\n" << run.err;
    } else {
      EXPECT_EQ(run.err, head + c.cause) << c.name;
    }
  }
}

TEST(PlainDnsRun, AsksForNamesOutsideAsciiByTheirALabels) {
  // The servers know the name only by its A-label; the messages keep the name as written, lowered.
  const json answers = {
      {"xn--bcher-kva.example. A", {{"answer", {rr("xn--bcher-kva.example.", "A", "192.0.2.7")}}}},
      {"xn--bcher-kva.example. HTTPS",
       {{"answer", {https("xn--bcher-kva.example.", 1, ".", {{5, "00"}})}}}}};
  testSupport::sandbox doh;
  doh.hosts += "127.0.0.1 dns.resolver.test\n";
  doh.fixtures = {testSupport::dohServerFixture({{"answers", answers}})};
  doh.environment = {{"SSL_CERT_FILE", testSupport::certificates().caFile}};
  testSupport::sandbox plain;
  plain.fixtures = {testSupport::nodeFixture("dns_server.js", {json{{"answers", answers}}.dump()})};
  struct {
    std::string_view name;
    testSupport::sandbox box;
    std::string resolver, dnsLine;
  } const cases[] = {
      {"plain DNS", plain, "+127.0.0.1:53", "127.0.0.1:53"},
      {"DNS over HTTPS", doh, "+dns.resolver.test", "https://dns.resolver.test/dns-query"},
  };
  for (const auto& c : cases) {
    const auto run = testSupport::runKelvaro(c.box, {c.resolver, "https://BÜCHER.example/"});
    ASSERT_EQ(run.failure, "") << c.name;
    EXPECT_EQ(upToEch(run.err),
              "\nDNS:\t" + c.dnsLine + "\n\nURL:\tbücher.example\nIP:\t192.0.2.7\nECH:\ttrue\n")
        << c.name << "\n"
        << run.fixtureLog;
  }
  // A name that does not convert is asked for as written, and the error names it so.
  const std::string unconvertible = "b\uFFFDcher.example";
  const auto run = testSupport::runKelvaro(plain, {"+127.0.0.1:53", unconvertible});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.err,
            "\nDNS:\t127.0.0.1:53\n\nURL:\t" + unconvertible + "\nCritical error: no IP found\n");
}
