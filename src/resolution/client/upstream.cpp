#include "resolution/client/upstream.h"

#include <fmt/format.h>

#include "base/ascii_text.h"
#include "https/curl_handles.h"
#include "net/endpoint.h"
#include "net/host_lookup.h"
#include "resolution/client/plain_exchange.h"
#include "resolution/client/timeout_report.h"

namespace kelvaro {

namespace {

Result<upstream> plainUpstream(std::string_view text, const upstreamOptions& options) {
  auto parts = parseHostPort(text);
  if (!parts) return std::unexpected(parts.error());
  plainServer server{parts->host, parts->port.value_or(53), ""};
  server.address = joinHostPort(server.host, server.port);
  return upstream{std::move(server), options, {}};
}

// The pieces of a URL as RFC 3986 appendix B cuts it, each as written.
struct urlPieces {
  std::string_view scheme, authority, rest;  // rest: path, "?" query and "#" fragment
};

urlPieces cutUrl(std::string_view text) {
  urlPieces pieces;
  const auto colon = text.find(':');
  pieces.scheme = text.substr(0, colon);
  auto tail = text.substr(colon + 1);
  if (tail.starts_with("//")) {
    tail.remove_prefix(2);
    const auto end = tail.find_first_of("/?#");
    pieces.authority = tail.substr(0, end);
    tail = end == std::string_view::npos ? std::string_view{} : tail.substr(end);
  }
  pieces.rest = tail;
  return pieces;
}

Result<upstream> urlUpstream(std::string_view text, const upstreamOptions& options) {
  const curlUrl url(curl_url());
  if (!url) return fail(fmt::format("failed to parse {}: out of memory", text));
  const auto status =
      curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (status != CURLUE_OK)
    return fail(fmt::format("failed to parse {}: {}", text, curl_url_strerror(status)));

  // The parser has accepted the text, which holds "://"; the pieces are taken as written, since the
  // parser normalises them (dot segments, percent-encoding) and reads "https:///x" as host "x".
  const auto pieces = cutUrl(text);
  const auto at = pieces.authority.rfind('@');
  const auto hostPart =
      at == std::string_view::npos ? pieces.authority : pieces.authority.substr(at + 1);
  auto parts = parseHostPort(hostPart);
  if (!parts) return std::unexpected(parts.error());
  const auto scheme = lowerAscii(pieces.scheme);
  if (scheme != "https") return fail("unsupported url scheme: " + scheme);

  dohServer server;
  server.host = parts->host;
  server.port = parts->port.value_or(443);
  if (at != std::string_view::npos) server.userInfo = std::string(pieces.authority.substr(0, at));
  const auto queryStart = pieces.rest.find_first_of("?#");
  server.path = std::string(pieces.rest.substr(0, queryStart));
  if (queryStart != std::string_view::npos && pieces.rest[queryStart] == '?') {
    const auto query = pieces.rest.substr(queryStart + 1);
    server.query = std::string(query.substr(0, query.find('#')));
  }
  server.urlText = "https://";
  if (server.userInfo) server.urlText += *server.userInfo + "@";
  server.urlText += joinHostPort(server.host, server.port);
  server.urlText += pieces.rest;
  return upstream{std::move(server), options, {}};
}

exchangeResult<dnsMessage> transportExchange(upstream& client, const dnsQuery& query,
                                             tlsContext& tls) {
  const auto timeout = client.options.timeout;
  if (const auto* plain = std::get_if<plainServer>(&client.kind)) {
    return plainExchange(*plain, query, timeout);
  }
  const auto resolve = [timeout](const dohServer& server) {
    return serverAddresses(server.host, server.port, timeout);
  };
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
  if (resolverText.find("://") == std::string_view::npos)
    return plainUpstream(resolverText, options);
  return urlUpstream(resolverText, options);
}

Result<dnsMessage> exchange(upstream& client, const dnsQuery& query, tlsContext& tls) {
  auto answer = transportExchange(client, query, tls);
  if (answer) return std::move(*answer);
  if (const auto& timedOut = answer.error().timedOut) reportTimeout(serverName(client), *timedOut);
  return std::unexpected(std::move(answer.error().error));
}

void closeUpstream(upstream& client, keptConnections& kept) {
  closeDohSession(client.session, kept);
}

}  // namespace kelvaro
