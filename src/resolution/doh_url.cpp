#include "resolution/doh_url.h"

#include <openssl/evp.h>

#include "resolution/host_port.h"

std::string dohRequestUrl(const dohServer& server, std::span<const std::uint8_t> wire) {
  std::string url = "https://";
  if (server.userInfo) url += *server.userInfo + "@";
  url += joinHostPort(server.host, server.port) + server.path;
  url += "?dns=" + base64Url(wire);
  return url;
}

std::string base64Url(std::span<const std::uint8_t> bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}
