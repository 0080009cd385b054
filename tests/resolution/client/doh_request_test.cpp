// DNS-over-HTTPS requests against the fixture server on a loopback port: the request URL, the
// request as the server saw it, the response's ID, every error text, and the set-up and rebuild of
// the HTTP client.
#include "resolution/client/doh_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "https/tls_setup.h"
#include "resolution/client/doh_session.h"
#include "resolution/client/timeout_report.h"
#include "resolution/client/upstream.h"
#include "support/harness.h"
#include "support/loopback_fixture.h"
#include "support/shop_scenario.h"

using namespace kelvaro;

namespace {

using nlohmann::json;

// The caller's query asks for web.shop.test. with ID 0xbeef and type 1, which is A. The fixture's
// default answers are keyed "web.shop.test. A".
const dnsQuery query{0xbeef, "web.shop.test.", 1};

json answers() {
  return {{"web.shop.test. A",
           {{"answer", {{{"name", "web.shop.test."}, {"type", "A"}, {"data", "192.0.2.10"}}}}}}};
}

// Starts the fixture on an ephemeral port of 127.0.0.1 with the test CA trusted for this process.
void startServer(testSupport::loopbackFixture& server, json scenario, bool selfSigned = false) {
  setenv("SSL_CERT_FILE", testSupport::certificates().caFile.c_str(), 1);
  // Port 0 lets the fixture take a free port, which is read back from server.port. A scenario
  // without answers of its own gets the default ones.
  scenario["port"] = 0;
  scenario["hosts"] = {"127.0.0.1"};
  if (!scenario.contains("answers")) scenario["answers"] = answers();
  testSupport::startLoopbackFixture(server,
                                    testSupport::dohServerFixture(std::move(scenario), selfSigned));
}

std::vector<json> requestsSeen(const testSupport::loopbackFixture& server) {
  return testSupport::dohRequestsSeen(testSupport::fixtureLog(server));
}

const std::vector<ipAddress> loopback = {*parseIp("127.0.0.1")};

// The DNS-over-HTTPS server of a resolver text, with the fixture's port.
dohServer serverAt(std::string_view url, std::uint16_t port) {
  std::string text(url);
  const auto pathAt = text.find_first_of("/?", 8);
  text.insert(pathAt == std::string::npos ? text.size() : pathAt, ":" + std::to_string(port));
  auto client = createUpstream(text, {});
  // A text that does not parse yields a default-constructed server.
  if (!client) return {};
  // std::get throws if the text parsed as some other kind of upstream.
  return std::get<dohServer>(std::move(client->kind));
}

// A TLS context of the test's own, made after the fixture named the test CA.
tlsContext freshTls() {
  auto tls = newTlsContext();
  EXPECT_TRUE(tls) << tls.error().text;
  // On failure the check is recorded and an empty context is returned.
  return tls ? std::move(*tls) : tlsContext{};
}

// One request on a client of its own; a request that ran out of time writes the error report line
// as the client facade does.
Result<dnsMessage> requestOnce(const dohServer& server, const upstreamOptions& options) {
  auto tls = freshTls();
  // Each call builds its own TLS context and client.
  auto client = newDohHttpClient(server, loopback, options, tls);
  if (!client) return std::unexpected(client.error());
  auto response = dohRequest(*client, server, query);
  if (response) return std::move(*response);
  // Only a timeout writes the error report line; other failures leave standard error empty, which
  // expectFailure checks.
  if (const auto& timedOut = response.error().timedOut) reportTimeout(server.urlText, *timedOut);
  return std::unexpected(response.error().error);
}

// A request to a path of the fixture that fails.
struct failedRequest {
  std::string path, want;  // want: the whole error text, or its start when it ends in "..."
  bool timeoutLine;        // a time limit ended it: the error report line is written
};

// Checks the error text of the failed request and what it wrote: the error report line naming addr,
// or nothing.
void expectFailure(const failedRequest& c, const std::string& got, const std::string& written,
                   const std::string& addr) {
  // A want ending in "..." is compared as a prefix, without the dots.
  if (c.want.ends_with("...")) {
    EXPECT_TRUE(got.starts_with(c.want.substr(0, c.want.size() - 3))) << c.path << ": " << got;
  } else {
    EXPECT_EQ(got, c.want) << c.path;
  }
  const std::string line =
      "ERROR response received addr=" + addr + " proto=tcp status=\"" + got + "\"\n";
  EXPECT_EQ(written, c.timeoutLine ? line : "") << c.path;
}

}  // namespace

TEST(DohUrl, CarriesOnlyTheDnsParameter) {
  const std::vector<std::uint8_t> wire = {0x00, 0x00, 0x01, 0x00, 0xfb, 0xff};
  struct {
    // The request URL gains the default port 443 and keeps user information and dot segments as
    // written. It drops any query and fragment of its own and carries only dns= with the query in
    // unpadded base64url. A '?' before any '/' makes the path "/".
    std::string_view resolver, want;
  } const cases[] = {
      {"https://dns.resolver.test/dns-query",
       "https://dns.resolver.test:443/dns-query?dns=AAABAPv_"},
      {"https://alice@dns.resolver.test/dns-query?name=x#f",
       "https://alice@dns.resolver.test:443/dns-query?dns=AAABAPv_"},
      {"https://[2001:db8::53]/q", "https://[2001:db8::53]:443/q?dns=AAABAPv_"},
      {"https://dns.resolver.test?x/dns-query", "https://dns.resolver.test:443/?dns=AAABAPv_"},
      {"https://team:pw@dns.resolver.test:8443/a/../dns-query#part",
       "https://team:pw@dns.resolver.test:8443/a/../dns-query?dns=AAABAPv_"},
  };
  for (const auto& c : cases) {
    const auto client = createUpstream(c.resolver, {});
    ASSERT_TRUE(client) << c.resolver;
    const auto url = dohRequestUrl(std::get<dohServer>(client->kind), wire);
    ASSERT_TRUE(url) << c.resolver << ": " << url.error().text;
    EXPECT_EQ(*url, c.want) << c.resolver;
  }
}

TEST(DohExchange, SendsTheQueryWithIdZeroAndRestoresTheCallersId) {
  testSupport::loopbackFixture server;
  startServer(server, json::object());
  ASSERT_EQ(server.failure, "");
  // The resolver text's own query and fragment must not reach the server.
  const auto target = serverAt("https://dns.resolver.test/dns-query?name=x#top", server.port);

  const auto response = requestOnce(target, {});
  ASSERT_TRUE(response) << response.error().text;
  // The response shows the caller's ID even though the query went out with ID 0.
  EXPECT_EQ(ldns_pkt_id(response->packet.get()), 0xbeef);
  EXPECT_EQ(ldns_pkt_ancount(response->packet.get()), 1);

  const auto seen = requestsSeen(server);
  ASSERT_EQ(seen.size(), 1u);
  // Packing with ID 0 reproduces the bytes the server should have seen.
  const auto wire = packQuery(query, 0);
  ASSERT_TRUE(wire);
  EXPECT_EQ(seen[0]["method"], "GET");
  EXPECT_EQ(seen[0]["path"], "/dns-query");
  EXPECT_EQ(seen[0]["query"], "dns=" + base64Url(*wire));
  EXPECT_EQ(seen[0]["authority"], "dns.resolver.test:" + std::to_string(server.port));
  EXPECT_EQ(seen[0]["alpn"], "h2");
  EXPECT_EQ(seen[0]["headers"]["accept"], "application/dns-message");
  // Only accept is required; each of these headers must be absent.
  for (const char* absent :
       {"user-agent", "content-type", "content-length", "accept-encoding", "authorization"}) {
    EXPECT_FALSE(seen[0]["headers"].contains(absent)) << absent;
  }
}

TEST(DohExchange, SendsThePathAsWritten) {
  testSupport::loopbackFixture server;
  startServer(server, json::object());
  ASSERT_EQ(server.failure, "");
  // Dot segments are sent as written, not resolved, and each path still reaches the fixture's
  // answer.
  const std::string_view paths[] = {"/a/../dns-query", "/./dns-query", "/a/b/../../dns-query/."};
  for (const auto path : paths) {
    const auto response =
        requestOnce(serverAt("https://dns.resolver.test" + std::string(path), server.port), {});
    EXPECT_TRUE(response) << path << ": " << response.error().text;
  }
  const auto seen = requestsSeen(server);
  ASSERT_EQ(seen.size(), std::size(paths));
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i]["path"], paths[i]);
}

TEST(DohExchange, FailuresNameTheServer) {
  testSupport::loopbackFixture server;
  // Escape, carriage return, line feed and DEL in a body must come out escaped in the error text.
  const std::string control = "\x1b[2J\r\nforged line\x7f";
  startServer(server, {{"routes",
                        {{"/404", {{"status", 404}}},
                         {"/id", {{"id", 4660}}},
                         {"/junk", {{"body", control}}},
                         {"/limit", {{"size", 65535}}},
                         {"/huge", {{"size", 70000}}},
                         {"/stall", {{"stall", true}}},
                         {"/silent", {{"silent", true}}},
                         {"/moved", {{"redirect", "/elsewhere"}}},
                         {"/elsewhere", {{"status", 404}}}}}});
  ASSERT_EQ(server.failure, "");
  const std::string origin = "https://dns.resolver.test:" + std::to_string(server.port);

  // A time limit ends /stall and /silent, the only cases that write the timeout line. The redirect
  // to /elsewhere is followed, and its 404 is reported under /moved's URL. A body over 65535 bytes
  // is refused while it is read.
  const failedRequest cases[] = {
      {"/404?name=x", "expected status 200, got 404 from " + origin + "/404?name=x", false},
      {"/id", "dns: id mismatch", false},
      {"/junk",
       "unpacking response from " + origin + "/junk: body is \\x1b[2J\\r\\nforged line\\x7f: ...",
       false},
      {"/limit", "unpacking response from " + origin + "/limit: body is AAAA...", false},
      {"/huge",
       "reading " + origin +
           "/huge: body is longer than 65535 bytes, the most a DNS message can take",
       false},
      {"/stall", "reading " + origin + "/stall: ...", true},
      {"/silent", "requesting " + origin + "/silent: ...", true},
      {"/moved", "expected status 200, got 404 from " + origin + "/moved", false},
  };
  for (const auto& c : cases) {
    const auto target = serverAt("https://dns.resolver.test" + c.path, server.port);
    testing::internal::CaptureStderr();
    // A one-second limit keeps the stalled cases short.
    const auto response = requestOnce(target, {.timeout = std::chrono::seconds(1)});
    const std::string written = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(response) << c.path;
    expectFailure(c, response.error().text, written, target.urlText);
  }
  const auto seen = requestsSeen(server);
  ASSERT_FALSE(seen.empty());
  // The last request is the followed redirect, and it kept the accept header.
  EXPECT_EQ(seen.back()["path"], "/elsewhere");
  EXPECT_EQ(seen.back()["headers"]["accept"], "application/dns-message");
}

TEST(DohExchange, CertificatesAreVerifiedUnlessSkipped) {
  testSupport::loopbackFixture signedServer, selfSigned;
  startServer(signedServer, json::object());
  startServer(selfSigned, json::object(), true);
  ASSERT_EQ(signedServer.failure, "");
  ASSERT_EQ(selfSigned.failure, "");

  struct {
    std::string name, url;
    std::uint16_t port;
  } const cases[] = {
      {"another name", "https://other.test/dns-query", signedServer.port},
      {"self-signed", "https://dns.resolver.test/dns-query", selfSigned.port},
  };
  // A certificate for another name and a self-signed one both fail with an SSL error, and both
  // succeed when verification is skipped.
  for (const auto& c : cases) {
    const auto target = serverAt(c.url, c.port);
    const auto verified = requestOnce(target, {});
    ASSERT_FALSE(verified) << c.name;
    EXPECT_TRUE(verified.error().text.starts_with("requesting " + target.urlText + ": SSL"))
        << c.name << ": " << verified.error().text;
    const auto skipped = requestOnce(target, {.skipVerify = true});
    EXPECT_TRUE(skipped) << c.name << ": " << skipped.error().text;
  }
}

TEST(DohExchange, UserInformationIsSentAsBasicAuthorisation) {
  testSupport::loopbackFixture server;
  startServer(server, {{"routes", {{"/dns-query", {{"user", "alice"}}}}}});
  ASSERT_EQ(server.failure, "");

  const auto withUser = serverAt("https://alice@dns.resolver.test/dns-query", server.port);
  // The user information stays in the URL text, with the port after the host.
  EXPECT_EQ(withUser.urlText,
            "https://alice@dns.resolver.test:" + std::to_string(server.port) + "/dns-query");
  const auto accepted = requestOnce(withUser, {});
  EXPECT_TRUE(accepted) << accepted.error().text;
  const auto refused =
      requestOnce(serverAt("https://dns.resolver.test/dns-query", server.port), {});
  ASSERT_FALSE(refused);
  // Without user information, the route answers 401.
  EXPECT_TRUE(refused.error().text.starts_with("expected status 200, got 401 from "));

  const auto seen = requestsSeen(server);
  ASSERT_EQ(seen.size(), 2u);
  // The user from the URL reaches the server as Basic authorisation; the second request, without
  // it, sends none.
  EXPECT_EQ(seen[0]["headers"]["authorization"], "Basic YWxpY2U6");
  EXPECT_FALSE(seen[1]["headers"].contains("authorization"));
}

TEST(DohTransport, SetsUpResolvingTheHostAndRebuildsAfterAFailure) {
  testSupport::loopbackFixture server;
  startServer(server, {{"routes", {{"/404", {{"status", 404}}}}}});
  ASSERT_EQ(server.failure, "");

  std::vector<std::string> asked;
  std::vector<Result<std::vector<ipAddress>>> replies;
  auto tls = freshTls();
  // The resolver takes the next queued reply and logs each host asked. Each block therefore queues
  // one reply for every resolution it expects.
  const dohHostResolver resolve = [&](const dohServer& doh) {
    asked.push_back(doh.host);
    auto reply = std::move(replies.front());
    replies.erase(replies.begin());
    return reply;
  };
  const std::string origin = "https://dns.resolver.test:" + std::to_string(server.port);
  const Error noHost{"dialing \"dns.resolver.test:443\": resolving hostname: no such host"};

  {  // the first set-up fails: nothing is sent
    const auto doh = serverAt("https://dns.resolver.test/dns-query", server.port);
    dohSession session;
    replies.push_back(std::unexpected(noHost));
    const auto response = dohExchange(session, doh, {}, query, resolve, tls);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().error.text,
              "failed to init http client: initializing http transport: "
              "bootstrapping " +
                  origin + "/dns-query: " + noHost.text);
  }
  {  // the request fails and so does the rebuild
    const auto doh = serverAt("https://dns.resolver.test/404", server.port);
    dohSession session;
    // The first reply lets the client be built and the 404 request go out. The second reply fails
    // the rebuild that follows that failure.
    replies.push_back(loopback);
    replies.push_back(std::unexpected(noHost));
    const auto response = dohExchange(session, doh, {}, query, resolve, tls);
    ASSERT_FALSE(response);
    // Both errors are reported, the deferred one quoted with its inner quotes escaped.
    EXPECT_EQ(
        response.error().error.text,
        "returned: \"expected status 200, got 404 from " + origin +
            "/404\", deferred: \"initializing http transport: bootstrapping " + origin +
            "/404: dialing \\\"dns.resolver.test:443\\\": resolving hostname: no such host\"");
  }
  {  // a good exchange; an IP address host is not resolved
    const auto doh = serverAt("https://127.0.0.1/dns-query", server.port);
    dohSession session;
    // Nothing is queued here, because an IP address host does not call the resolver. All three
    // hosts asked therefore come from the first two blocks.
    const auto response = dohExchange(session, doh, {}, query, resolve, tls);
    EXPECT_TRUE(response) << response.error().error.text;
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"dns.resolver.test", "dns.resolver.test",
                                             "dns.resolver.test"}));
  // Only the 404 request and the good exchange reached the server; the failed set-up sent nothing.
  EXPECT_EQ(requestsSeen(server).size(), 2u);
}

// The answer is the body of the response that the transfer ends with: not lost to fields after it
// (a trailer that looks like a new response), nor after a redirect that libcurl follows, 300
// included, which the program's own redirects do not count.
TEST(DohExchange, TakesTheBodyOfTheLastResponse) {
  testSupport::loopbackFixture server;
  startServer(server, {{"http1Only", true},
                       {"routes",
                        {{"/trailer", {{"trailer", true}}},
                         {"/moved", {{"redirect", "/dns-query?"}}},
                         {"/choices", {{"redirect", "/dns-query?"}, {"redirectStatus", 300}}}}}});
  ASSERT_EQ(server.failure, "");
  // Each path must yield the caller's ID and one answer record: after trailing fields, after a
  // redirect, and after a 300 redirect.
  for (const auto* path : {"/trailer", "/moved", "/choices"}) {
    const auto response =
        requestOnce(serverAt(std::string("https://dns.resolver.test") + path, server.port), {});
    ASSERT_TRUE(response) << path << ": " << response.error().text;
    EXPECT_EQ(ldns_pkt_id(response->packet.get()), query.Id) << path;
    EXPECT_EQ(ldns_pkt_ancount(response->packet.get()), 1U) << path;
  }
}

TEST(DohTransport, SecondClientResumesTheTlsSessionAndTheTrustStoreLoadsOnce) {
  // Both HTTP/2 and HTTP/1.1 are checked.
  for (const bool http2 : {true, false}) {
    testSupport::loopbackFixture server;
    startServer(server, {{"http1Only", !http2}});
    ASSERT_EQ(server.failure, "");
    auto tls = freshTls();
    const X509_STORE* firstStore = nullptr;
    const dohHostResolver resolve = [](const dohServer&) {
      return Result<std::vector<ipAddress>>(loopback);
    };

    // kept receives the clients that closeDohSession sets aside and holds them until the checks
    // below.
    keptConnections kept;
    for (int stage = 0; stage < 2; ++stage) {  // as the address and the ECH stage do
      const auto doh = serverAt("https://dns.resolver.test/dns-query", server.port);
      dohSession session;
      const auto response = dohExchange(session, doh, {}, query, resolve, tls);
      // Closing comes before the assertion, so the session is handed to kept even when the
      // exchange failed.
      closeDohSession(session, kept);
      ASSERT_TRUE(response) << response.error().error.text;
      // The trust store after the first stage; the second stage must leave the same one in place.
      if (stage == 0) firstStore = tls.trustStore.get();
    }
    // The kept clients are released before the checks.
    kept.clients.clear();
    EXPECT_NE(firstStore, nullptr);
    EXPECT_EQ(tls.trustStore.get(), firstStore) << "the second client reuses the store";
    const auto seen = requestsSeen(server);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0]["alpn"], http2 ? "h2" : "http/1.1");
    // Only the second request may show a resumed TLS session; the first one must not.
    EXPECT_EQ(seen[0]["resumed"], false);
    EXPECT_EQ(seen[1]["resumed"], true) << "HTTP/2: " << http2;
  }
}
