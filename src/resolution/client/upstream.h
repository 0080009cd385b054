// The resolver client: created from a resolver text and the resolver options, it carries one DNS
// exchange to a plain DNS server or a DNS-over-HTTPS server, and is closed by the stage that made
// it.
#pragma once

#include <string_view>
#include <variant>

#include "base/error.h"
#include "https/tls_setup.h"
#include "resolution/client/doh_session.h"
#include "resolution/client/resolver_servers.h"
#include "resolution/message/dns_query.h"
#include "resolution/message/dns_wire.h"

namespace kelvaro {

using upstreamKind = std::variant<plainServer, dohServer>;

struct upstream {
  upstreamKind kind;        // what creation made of the resolver text
  upstreamOptions options;  // as the creating stage built them
  dohSession session;       // DNS over HTTPS: what the exchanges acquired; empty for plain DNS
};

// Makes a client from a resolver text: a URL when the text holds "://", otherwise a plain DNS
// server address (host, optionally ":" and a port; 53 when none). Opens and resolves nothing. Fails
// with "failed to parse <text>: ...", "invalid port <port>: ...", "invalid address <host>: ..." or
// "unsupported url scheme: <scheme>". The text holds no password: the command line hides it where
// the option is read, so that no check or line of the client can show it.
[[nodiscard]] Result<upstream> createUpstream(std::string_view resolverText,
                                              const upstreamOptions& options);

// Sends the query to the client's server and returns its answer, which carries the query's ID. The
// answer's response code is not judged. A DNS-over-HTTPS exchange sets up TLS with the run's
// context. Fails with the transport's error; when a time limit ended the last attempt, first writes
// the error report line ("ERROR response received addr=... proto=... status=...").
[[nodiscard]] Result<dnsMessage> exchange(upstream& client, const dnsQuery& query, tlsContext& tls);

// Closes the client, which is not used afterwards. A DNS-over-HTTPS client hands its HTTP client,
// with any open connection, to kept, so that the next client to the server can resume its TLS
// session; kept closes it when it goes away.
void closeUpstream(upstream& client, keptConnections& kept);

}  // namespace kelvaro
