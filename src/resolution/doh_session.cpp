/*
 * Keeps one HTTP client per DoH session, built at the first exchange and rebuilt after any failed
 * request. For a domain-name host, initHttpClient resolves it through the caller's hostResolver
 * and pins those addresses; an IP-literal host, with its brackets stripped, is used as is.
 * Replaced or closed clients are not destroyed but moved into a list that lives to the end of the
 * process, so their connections stay open.
 */
#include "resolution/doh_session.h"

#include "quote.h"

namespace {

// Strips one pair of brackets, e.g. "[2001:db8::1]" becomes "2001:db8::1"; "[]" has size 2 and is
// returned unchanged.
std::string_view withoutBrackets(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2);
  return host;
}

// Sets up a fresh HTTP client; fails with "initializing http transport: ...".
Result<dohHttpClient> initHttpClient(const dohSession& session, const hostResolver& resolve) {
  std::vector<ipAddress> addresses;
  // A host that parses as an address needs no lookup, so addresses stays empty and nothing is
  // pinned.
  if (!parseIp(withoutBrackets(session.target.host))) {
    auto resolved = resolve(session.target.host);
    if (!resolved) {
      return fail("initializing http transport",
                  wrap("bootstrapping " + session.target.serverUrl, resolved.error()));
    }
    addresses = std::move(*resolved);
  }
  auto client = newDohHttpClient(session.target, addresses, session.settings);
  if (!client) return fail("initializing http transport", client.error());
  return client;
}

// Keeps a replaced or closed HTTP client, with any open connection, until the process ends.
void retire(std::optional<dohHttpClient>& http) {
  // Allocated with new and never deleted, so retired clients are not destroyed even during static
  // destruction at exit.
  static auto* const retired = new std::vector<dohHttpClient>();
  if (http) retired->push_back(std::move(*http));
  http.reset();
}

}  // namespace

Result<ldnsPkt> dohExchange(dohSession& session, const dnsQuery& query,
                            const hostResolver& resolve) {
  if (!session.http) {
    auto client = initHttpClient(session, resolve);
    if (!client) return fail("failed to init http client", client.error());
    session.http = std::move(*client);
  }
  auto response = dohRequest(*session.http, session.target, query);
  if (response) return response;

  // Any failed request, whatever its cause, retires the client; when the rebuild succeeds, the
  // request's error is still returned and the new client serves the next call.
  retire(session.http);
  auto rebuilt = initHttpClient(session, resolve);
  if (!rebuilt) {
    return fail("returned: " + quoted(response.error().text) +
                ", deferred: " + quoted(rebuilt.error().text));
  }
  session.http = std::move(*rebuilt);
  return response;
}

void closeDohSession(dohSession& session) { retire(session.http); }
