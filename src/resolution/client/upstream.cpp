/*
 * Turns a resolver text into a client holding either a plain DNS server or a DNS-over-HTTPS
 * server. Creation only parses the text and opens nothing. Each exchange picks its transport by
 * which of the two the variant holds, and a timed-out last attempt is reported before only the
 * error is passed back. Closing hands the client's DNS-over-HTTPS session to kept.
 */
#include "resolution/client/upstream.h"

#include <fmt/format.h>

#include "base/ascii_text.h"
#include "net/endpoint.h"
#include "net/host_lookup.h"
#include "net/url.h"
#include "resolution/client/plain_exchange.h"
#include "resolution/client/timeout_report.h"

namespace kelvaro {

namespace {

Result<upstream> plainUpstream(std::string_view text, const upstreamOptions& options) {
  auto parts = parseHostPort(text);
  if (!parts) return std::unexpected(parts.error());
  // The address starts empty and is filled in next from host and port, so a text without a port
  // gets port 53.
  plainServer server{parts->host, parts->port.value_or(53), ""};
  server.address = joinHostPort(server.host, server.port);
  return upstream{std::move(server), options, {}};
}

// The URL's pieces are taken as written (see urlAsWritten); only the scheme is lower-cased and the
// host part written with its port.
Result<upstream> urlUpstream(std::string_view text, const upstreamOptions& options) {
  const auto url = readUrlAsWritten(text);
  if (!url) return fail(fmt::format("failed to parse {}", text), url.error());
  auto parts = parseHostPort(url->hostPart);
  if (!parts) return std::unexpected(parts.error());
  const auto scheme = lowerAscii(url->scheme);
  if (scheme != "https") return fail("unsupported url scheme: " + scheme);

  dohServer server;
  server.host = parts->host;
  server.port = parts->port.value_or(443);
  if (const auto& userInfo = url->userInfo) server.userInfo = std::string(*userInfo);
  server.path = std::string(url->path);
  if (const auto& query = url->query) server.query = std::string(*query);
  // The copy keeps the user info, path and query as they were written; only the scheme and the
  // host part are replaced, so the text names port 443 even when the URL left it out.
  const std::string hostPart = joinHostPort(server.host, server.port);
  urlAsWritten kept = *url;
  kept.scheme = scheme;
  kept.hostPart = hostPart;
  server.urlText = writeUrlAsWritten(kept);
  return upstream{std::move(server), options, {}};
}

exchangeResult<dnsMessage> transportExchange(upstream& client, const dnsQuery& query,
                                             tlsContext& tls) {
  const auto timeout = client.options.timeout;
  if (const auto* plain = std::get_if<plainServer>(&client.kind)) {
    return plainExchange(*plain, query, timeout);
  }
  // Resolving a DNS-over-HTTPS host name is passed to the exchange as a callback, bounded by the
  // client's own timeout.
  const auto resolve = [timeout](const dohServer& server) {
    return serverAddresses(server.host, server.port, timeout);
  };
  // This is reached only when the variant holds no plainServer, so std::get finds the dohServer.
  return dohExchange(client.session, std::get<dohServer>(client.kind), client.options, query,
                     resolve, tls);
}

// The server as the error report line names it: host and port, or the DNS-over-HTTPS URL text.
const std::string& serverName(const upstream& client) {
  if (const auto* plain = std::get_if<plainServer>(&client.kind)) return plain->address;
  return std::get<dohServer>(client.kind).urlText;
}

}  // namespace

Result<upstream> createUpstream(std::string_view resolverText, const upstreamOptions& options) {
  return resolverText.find("://") == std::string_view::npos ? plainUpstream(resolverText, options)
                                                            : urlUpstream(resolverText, options);
}

Result<dnsMessage> exchange(upstream& client, const dnsQuery& query, tlsContext& tls) {
  auto answer = transportExchange(client, query, tls);
  if (answer) return std::move(*answer);
  const auto& failure = answer.error();
  // The line is written only when the failure records a timed-out attempt; the caller still gets
  // just the error.
  if (const auto& timedOut = failure.timedOut) {
    reportTimeout(serverName(client), {timedOut->proto, timedOut->status});
  }
  return std::unexpected(failure.error);
}

void closeUpstream(upstream& client, keptConnections& kept) {
  closeDohSession(client.session, kept);
}

}  // namespace kelvaro
