#include "resolution/doh_url.h"

#include "resolution/base64.h"
#include "resolution/host_port.h"

std::string dohRequestUrl(const dohServer& server, std::span<const std::uint8_t> wire) {
  std::string url = "https://";
  if (server.userInfo) url += *server.userInfo + "@";
  url += joinHostPort(server.host, server.port) + server.path;
  url += "?dns=" + base64Url(wire);
  return url;
}
