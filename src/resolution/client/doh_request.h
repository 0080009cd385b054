// One DNS-over-HTTPS request on libcurl: the HTTP client of a resolver client, and the GET that
// carries one query.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "https/curl_handles.h"
#include "https/tls_setup.h"
#include "net/ip_address.h"
#include "resolution/client/exchange_failure.h"
#include "resolution/client/resolver_servers.h"
#include "resolution/message/dns_query.h"
#include "resolution/message/dns_wire.h"

namespace kelvaro {

// A libcurl handle set up for one server. The headers and the pinned addresses live as long as it.
struct dohHttpClient {
  curlEasy easy;
  curlSlist headers;
  curlSlist pinned;
  const tlsContext* tls = nullptr;  // the run's TLS context that the handle is set up with
};

// The largest body that can hold a DNS message; a longer one is not read to its end.
inline constexpr std::size_t maxDohBody = 65535;

// Sets up the HTTP client for the server: TLS 1.2 at least, verification against the run's trust
// store unless skipped, the options' ALPN offer, no proxy, redirects followed, the path as written
// (dot segments included), one overall time-out per request, Accept "application/dns-message" and
// the Host written with its port. Connections to
// the host go to the addresses in the given order (none: the host is an IP address). Fails only
// when libcurl cannot create or configure the handle.
[[nodiscard]] Result<dohHttpClient> newDohHttpClient(const dohServer& server,
                                                     const std::vector<ipAddress>& addresses,
                                                     const upstreamOptions& options,
                                                     tlsContext& tls);

// Returns the URL of a request: the server's URL as libcurl writes it, with "dns=" and the wire
// form of the query in base64url without padding as its query; the resolver text's own query and
// fragment are left out. Fails with libcurl's message when it cannot read the server's URL.
[[nodiscard]] Result<std::string> dohRequestUrl(const dohServer& server,
                                                std::span<const std::uint8_t> wire);

// Sends the query with ID 0 as one GET and returns the response with the query's ID put back.
// Fails with "packing message: ...", "creating http request to <server>: ...", "requesting
// <server>: ...", "reading <server>: ..." (also for a body over maxDohBody bytes), "expected
// status 200, got <status> from <server>", "unpacking response from <server>: body is <body>: ..."
// or "dns: id mismatch" when the response's ID is not 0; the failure tells when the time limit
// ended the request (over "tcp"). Writes nothing.
[[nodiscard]] exchangeResult<dnsMessage> dohRequest(dohHttpClient& client, const dohServer& server,
                                                    const dnsQuery& query);

}  // namespace kelvaro
