/*
 * Keeps a session's DNS-over-HTTPS client: dohExchange builds it at the first exchange, resolving
 * the host unless it is an IP address, sends the query through dohRequest, and after a failed
 * request replaces the client with a fresh one. closeDohSession moves the client into
 * keptConnections so that its connection stays open.
 */
#include "resolution/client/doh_session.h"

#include "resolution/client/exchange_failure.h"

namespace kelvaro {

namespace {

// Sets up a fresh HTTP client; fails with "initializing http transport: ...".
Result<dohHttpClient> initHttpClient(const dohServer& server, const upstreamOptions& options,
                                     const dohHostResolver& resolve, tlsContext& tls) {
  std::vector<ipAddress> addresses;
  // A host that is an IP address needs no lookup; the empty list pins no addresses.
  if (!parseIp(server.host)) {
    auto resolved = resolve(server);
    if (!resolved) {
      return fail("initializing http transport",
                  wrap("bootstrapping " + server.urlText, resolved.error()));
    }
    addresses = std::move(*resolved);
  }
  auto http = newDohHttpClient(server, addresses, options, tls);
  if (!http) return fail("initializing http transport", http.error());
  return http;
}

}  // namespace

exchangeResult<dnsMessage> dohExchange(dohSession& session, const dohServer& server,
                                       const upstreamOptions& options, const dnsQuery& query,
                                       const dohHostResolver& resolve, tlsContext& tls) {
  if (!session.http) {
    auto http = initHttpClient(server, options, resolve, tls);
    if (!http) {
      return std::unexpected(
          exchangeFailure{wrap("failed to init http client", http.error()), std::nullopt});
    }
    session.http = std::move(*http);
  }
  auto response = dohRequest(*session.http, server, query);
  if (response) return response;

  // The failed client and its connection are not kept: no further question follows a failure.
  session.http.reset();
  auto rebuilt = initHttpClient(server, options, resolve, tls);
  if (!rebuilt) {
    // Only the error text changes, so a time-out mark on the failure survives; the request's
    // failure is returned either way.
    response.error().error = withDeferred(response.error().error, rebuilt.error());
    return response;
  }
  session.http = std::move(*rebuilt);
  return response;
}

void closeDohSession(dohSession& session, keptConnections& kept) {
  if (session.http) kept.clients.push_back(std::move(*session.http));
  // The session is left empty, so a later exchange would build a new client.
  session.http.reset();
}

}  // namespace kelvaro
