/*
 * Builds the https URL that carries a query's wire form, base64url-encoded, in the dns parameter
 * of a GET.
 */
#include "resolution/client/doh_url.h"

#include "base/base64.h"
#include "net/endpoint.h"

std::string dohRequestUrl(const dohServer& server, std::span<const std::uint8_t> wire) {
  std::string url = "https://";
  if (server.userInfo) url += *server.userInfo + "@";
  url += joinHostPort(server.host, server.port) + server.path;
  url += "?dns=" + base64Url(wire);
  return url;
}
