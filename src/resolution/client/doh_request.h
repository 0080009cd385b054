// One DNS-over-HTTPS request on libcurl: the HTTP client of a resolver client, and the GET that
// carries one query.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "https/curl_handles.h"
#include "https/tls_setup.h"
#include "resolution/message/dns_message.h"
#include "net/ip_address.h"
#include "resolution/message/ldns_handles.h"
#include "resolution/client/upstream.h"

// A libcurl handle set up for one server. The headers and the pinned addresses live as long as it.
struct dohHttpClient {
  curlEasy easy;
  curlSlist headers;
  curlSlist pinned;
};

// The largest body that can hold a DNS message; a longer one is not read to its end.
inline constexpr std::size_t maxDohBody = 65535;

// Sets up the HTTP client for the server: TLS 1.2 at least, verification against the run's trust
// store unless skipped, the options' ALPN offer, no proxy, redirects followed, one overall time-out
// per request, Accept "application/dns-message" and the Host written with its port. Connections to
// the host go to the addresses in the given order (none: the host is an IP address). Fails only
// when libcurl cannot create or configure the handle.
[[nodiscard]] Result<dohHttpClient> newDohHttpClient(const dohServer& server,
                                                     const std::vector<ipAddress>& addresses,
                                                     const upstreamOptions& options,
                                                     tlsContext& tls);

// Sends the query with ID 0 as one GET and returns the response with the query's ID put back.
// Fails with "packing message: ...", "creating http request to <server>: ...", "requesting
// <server>: ...", "reading <server>: ..." (also for a body over maxDohBody bytes), "expected
// status 200, got <status> from <server>", "unpacking response from <server>: body is <body>: ..."
// or "dns: id mismatch" when the response's ID is not 0. When the time limit ran out, the error
// report line is written before returning.
[[nodiscard]] Result<ldnsPkt> dohRequest(dohHttpClient& client, const dohServer& server,
                                         const dnsQuery& query);
