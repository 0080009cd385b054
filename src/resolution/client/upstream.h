// The resolver client: created from a resolver text and the resolver options, it carries one DNS
// exchange to a plain DNS server or a DNS-over-HTTPS server, and is closed by the stage that made
// it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "https/alpn_offer.h"
#include "https/tls_setup.h"
#include "resolution/message/dns_message.h"
#include "resolution/message/ldns_handles.h"

struct upstreamOptions {
  std::chrono::seconds timeout{6};  // every time limit of an exchange
  bool skipVerify = false;          // DNS over HTTPS only: accept any server certificate
  std::vector<std::string> httpVersions = defaultAlpnOffer;  // ALPN offer, in this order
};

// A plain DNS server: UDP, with TCP when the UDP answer is truncated or answers another question.
struct plainServer {
  std::string host;  // IP text or domain name, without brackets; IPv6 may carry "%zone"
  std::uint16_t port = 53;
  std::string address;  // host ":" port, IPv6 in brackets: [2001:db8::53]:53
};

// What a DNS-over-HTTPS client builds at its first exchange and keeps until it is closed.
struct dohTransport;

// A DNS-over-HTTPS server (scheme https). Texts are kept as the resolver text wrote them.
struct dohServer {
  std::string host;                     // IP text or domain name, without brackets
  std::uint16_t port = 443;             // the URL's port, 443 when it names none
  std::optional<std::string> userInfo;  // the text before "@", when the URL has one
  std::string path;                     // e.g. /dns-query; may be empty
  std::optional<std::string> query;     // the text after "?", named in messages only, never sent
  std::string urlText;  // the server in messages: https://dns.resolver.test:443/dns-query?name=x
  std::shared_ptr<dohTransport> transport;  // none until the first exchange and after closing
};

using upstreamKind = std::variant<plainServer, dohServer>;

struct upstream {
  upstreamKind kind;
  upstreamOptions options;
};

// Makes a client from a resolver text: a URL when the text holds "://", otherwise a plain DNS
// server address (host, optionally ":" and a port; 53 when none). Opens and resolves nothing. Fails
// with "failed to parse %s: ...", "invalid port %s: ...", "invalid address %s: ..." or "unsupported
// url scheme: %s".
[[nodiscard]] Result<upstream> createUpstream(std::string_view resolverText,
                                              const upstreamOptions& options);

// Sends the query to the client's server and returns its answer, which carries the query's ID. The
// answer's response code is not judged. A DNS-over-HTTPS exchange sets up TLS with the run's
// context. Fails with the transport's error.
[[nodiscard]] Result<ldnsPkt> exchange(upstream& client, const dnsQuery& query, tlsContext& tls);

// Releases what the client acquired during its exchanges. The client is not used afterwards. A
// DNS-over-HTTPS connection stays open, so that the next client to the server can resume its TLS
// session, until closeKeptConnections.
void closeUpstream(upstream& client);

// Closes the connections that closed clients kept open. Call it once no further client will be
// made, on every way out of the run.
void closeKeptConnections();
