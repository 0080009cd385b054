#include "resolution/client/doh_session.h"

#include "resolution/client/deferred_error.h"

namespace {

// Sets up a fresh HTTP client; fails with "initializing http transport: ...".
Result<std::shared_ptr<dohTransport>> initTransport(const dohServer& server,
                                                    const upstreamOptions& options,
                                                    const dohHostResolver& resolve,
                                                    tlsContext& tls) {
  std::vector<ipAddress> addresses;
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
  return std::make_shared<dohTransport>(dohTransport{std::move(*http)});
}

// Replaced and closed transports, each with its open connection.
std::vector<std::shared_ptr<dohTransport>>& retired() {
  static auto* const kept = new std::vector<std::shared_ptr<dohTransport>>();
  return *kept;
}

// Keeps a replaced or closed transport, with any open connection, until closeRetiredDohTransports.
void retire(std::shared_ptr<dohTransport>& transport) {
  if (transport) retired().push_back(std::move(transport));
  transport.reset();
}

}  // namespace

Result<ldnsPkt> dohExchange(dohServer& server, const upstreamOptions& options,
                            const dnsQuery& query, const dohHostResolver& resolve,
                            tlsContext& tls) {
  if (!server.transport) {
    auto transport = initTransport(server, options, resolve, tls);
    if (!transport) return fail("failed to init http client", transport.error());
    server.transport = std::move(*transport);
  }
  auto response = dohRequest(server.transport->http, server, query);
  if (response) return response;

  retire(server.transport);
  auto rebuilt = initTransport(server, options, resolve, tls);
  if (!rebuilt) return std::unexpected(withDeferred(response.error(), rebuilt.error()));
  server.transport = std::move(*rebuilt);
  return response;
}

void closeDohTransport(dohServer& server) { retire(server.transport); }

void closeRetiredDohTransports() { retired().clear(); }
