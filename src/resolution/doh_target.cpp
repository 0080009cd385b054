#include "resolution/doh_target.h"

#include <openssl/evp.h>

#include <charconv>
#include <optional>
#include <utility>

namespace {

// Splits "host:port" when the text after the last ":" outside brackets is a decimal port.
std::pair<std::string_view, std::optional<std::uint16_t>> splitPort(std::string_view hostPort) {
  const auto colon = hostPort.rfind(':');
  const auto bracket = hostPort.rfind(']');
  // A colon before the last "]" lies inside an IPv6 literal, so "[2001:db8::1]" has no port, while
  // "[::1]:853" gives host "[::1]" and port 853.
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) {
    return {hostPort, std::nullopt};
  }
  // Without brackets, a colon that is not the only one marks a bare IPv6 address such as
  // "2001:db8::1", which is kept whole as the host.
  if (bracket == std::string_view::npos && hostPort.find(':') != colon)
    return {hostPort, std::nullopt};
  const auto digits = hostPort.substr(colon + 1);
  std::uint16_t port = 0;
  // Parsing into a 16-bit value rejects 65536 and above, and the end check rejects trailing text,
  // e.g. "dns.test:80x" keeps no port.
  const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (digits.empty() || err != std::errc{} || end != digits.data() + digits.size()) {
    return {hostPort, std::nullopt};
  }
  return {hostPort.substr(0, colon), port};
}

}  // namespace

dohTarget dohTargetFrom(std::string_view url, std::uint16_t defaultPort) {
  constexpr std::string_view scheme = "https://";
  if (url.starts_with(scheme)) url.remove_prefix(scheme.size());
  const auto authorityEnd = url.find_first_of("/?#");
  const std::string_view authority = url.substr(0, authorityEnd);
  const std::string_view rest =
      authorityEnd == std::string_view::npos ? "" : url.substr(authorityEnd);

  dohTarget target;
  std::string_view hostPort = authority;
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    target.userInfo = authority.substr(0, at);
    hostPort = authority.substr(at + 1);
  }
  const auto [host, port] = splitPort(hostPort);
  target.host = host;
  target.port = port.value_or(defaultPort);
  // The path stops before any query or fragment; rest keeps them for serverUrl only.
  target.path = rest.substr(0, rest.find_first_of("?#"));

  target.serverUrl = std::string(scheme);
  // Tests the authority rather than userInfo, so an "@" with empty user info before it is still
  // kept in the text.
  if (authority.find('@') != std::string_view::npos) target.serverUrl += target.userInfo + "@";
  target.serverUrl += target.host + ":" + std::to_string(target.port);
  target.serverUrl += rest;
  return target;
}

std::string dohRequestUrl(const dohTarget& target, std::span<const std::uint8_t> wire) {
  std::string url = "https://";
  if (!target.userInfo.empty()) url += target.userInfo + "@";
  url += target.host + ":" + std::to_string(target.port) + target.path;
  url += "?dns=" + base64Url(wire);
  return url;
}

std::string base64Url(std::span<const std::uint8_t> bytes) {
  // EVP_EncodeBlock writes 4 characters for every 3 bytes, rounded up, plus a NUL, hence the size;
  // e.g. 5 bytes need 8 characters and 9 of room.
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
