// The DNS-over-HTTPS side of a resolver client: its HTTP client, set up at the first exchange, kept
// until the client is closed, and rebuilt after a failed exchange.
#pragma once

#include <functional>
#include <vector>

#include "base/error.h"
#include "resolution/message/dns_message.h"
#include "resolution/client/doh_request.h"
#include "net/ip_address.h"
#include "resolution/message/ldns_handles.h"
#include "resolution/client/upstream.h"

struct dohTransport {
  dohHttpClient http;
};

// Resolves the server's host name to its addresses in connecting order, or fails with the
// resolution's error ("dialing %q: resolving hostname: ...").
using dohHostResolver = std::function<Result<std::vector<ipAddress>>(const dohServer& server)>;

// Exchanges one query with the server. The first call sets up the HTTP client, resolving the host
// with resolve when it is a domain name; that failure is "failed to init http client: initializing
// http transport: bootstrapping <server URL text>: <cause>", and nothing is sent. After a failed
// request the HTTP client is rebuilt; should that fail too, the error is "returned: %q, deferred:
// %q" with the request's error and the rebuild's ("initializing http transport: ...").
[[nodiscard]] Result<ldnsPkt> dohExchange(dohServer& server, const upstreamOptions& options,
                                          const dnsQuery& query, const dohHostResolver& resolve,
                                          tlsContext& tls);

// Releases the server's HTTP client. Its open connection is kept until closeRetiredDohTransports:
// libcurl drops an HTTP/2 connection without a TLS close, which would make the TLS session that
// the next client is to resume unusable.
void closeDohTransport(dohServer& server);

// Closes the connections of every released HTTP client.
void closeRetiredDohTransports();
