// The DNS-over-HTTPS side of a resolver client: its HTTP client, set up at the first exchange,
// rebuilt after a failed exchange and handed on, with its open connection, when the client closes.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "base/error.h"
#include "https/tls_setup.h"
#include "net/ip_address.h"
#include "resolution/client/doh_request.h"
#include "resolution/client/exchange_failure.h"
#include "resolution/client/resolver_servers.h"
#include "resolution/message/dns_query.h"
#include "resolution/message/dns_wire.h"

namespace kelvaro {

// What a DNS-over-HTTPS client acquires: none until its first exchange.
struct dohSession {
  std::optional<dohHttpClient> http;
};

// The HTTP clients of closed DNS-over-HTTPS clients, each with its open connection: libcurl drops
// an HTTP/2 connection without a TLS close, which would make the TLS session that the next client
// is to resume unusable, so a closed client's connection stays open until its holder goes away,
// once no further question will be asked. The handles share the run's TLS context, which must
// outlive the holder.
struct keptConnections {
  std::vector<dohHttpClient> clients;
};

// Resolves the server's host name to its addresses in connecting order, or fails with the
// resolution's error (`dialing "dns.resolver.test:443": resolving hostname: ...`).
using dohHostResolver = std::function<Result<std::vector<ipAddress>>(const dohServer& server)>;

// Exchanges one query with the server. The first call sets up the HTTP client, resolving the host
// with resolve when it is a domain name; that failure is "failed to init http client: initializing
// http transport: bootstrapping <server URL text>: <cause>", and nothing is sent. After a failed
// request the HTTP client is rebuilt; should that fail too, the error is `returned: "<request's
// error>", deferred: "initializing http transport: ..."`. A request that ran out of time is
// reported with its own error. Writes nothing.
[[nodiscard]] exchangeResult<dnsMessage> dohExchange(dohSession& session, const dohServer& server,
                                                     const upstreamOptions& options,
                                                     const dnsQuery& query,
                                                     const dohHostResolver& resolve,
                                                     tlsContext& tls);

// Ends the session: its HTTP client, with any open connection, goes to kept.
void closeDohSession(dohSession& session, keptConnections& kept);

}  // namespace kelvaro
