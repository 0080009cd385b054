/*
 * Reads and writes host ":" port texts. parseHostPort cuts the text with split and checks any port
 * with parsePort. It accepts the host when parseIp reads it as an IP text or, failing that,
 * domainNameAscii accepts it as a name. bracketedHost and joinHostPort put an IPv6 host back in
 * brackets, and serverAddrText writes an address through ipText.
 */
#include "net/endpoint.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/ascii_text.h"
#include "net/domain_name.h"
#include "net/ip_address.h"

namespace kelvaro {

namespace {

struct splitText {
  std::string_view host, port;
};

// Splits host ":" port, where a host with ":" in it stands in square brackets. Returns nothing when
// the text does not have that shape: no ":", more than one ":" outside brackets, brackets with no
// port after them, or stray brackets.
std::optional<splitText> split(std::string_view text) {
  // The last ":" separates the port: in "[::1]:53" it stands at 5 and the "]" at 4, so the host is
  // "::1" and the port "53".
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host;
  std::size_t hostStart = 0, afterHost = 0;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    // A bracketed host with no port, as "[::1]", has its last ":" inside the brackets and fails
    // here; parseHostPort then strips the brackets itself.
    if (close == std::string_view::npos || close + 1 != colon) return std::nullopt;
    host = text.substr(1, close - 1);
    hostStart = 1;
    afterHost = close + 1;
  } else {
    host = text.substr(0, colon);
    // An unbracketed IPv6 text such as "::1" fails here, so the whole text becomes the host.
    if (host.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (text.find('[', hostStart) != std::string_view::npos) return std::nullopt;
  if (text.find(']', afterHost) != std::string_view::npos) return std::nullopt;
  return splitText{host, text.substr(colon + 1)};
}

Result<std::uint16_t> parsePort(std::string_view text) {
  if (text.empty()) return fail("empty number");
  if (!std::all_of(text.begin(), text.end(), isAsciiDigit)) {
    return fail("not a decimal number");
  }
  unsigned long value = 0;
  for (const char c : text) {
    // Checking after each digit keeps the value small: "65536" fails on its last digit, and
    // leading zeros pass, "0053" giving 53.
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535) return fail("number out of range 0 to 65535");
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

Result<hostPort> parseHostPort(std::string_view hostPart) {
  hostPort result;
  std::string_view host = hostPart;
  if (const auto parts = split(hostPart)) {
    auto port = parsePort(parts->port);
    if (!port) return fail(fmt::format("invalid port {}", parts->port), port.error());
    result.port = *port;
    host = parts->host;
  } else if (host.size() > 3 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (!parseIp(host)) {
    auto name = domainNameAscii(host);
    if (!name) return fail(fmt::format("invalid address {}", host), name.error());
  }
  result.host = std::string(host);
  return result;
}

std::string bracketedHost(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return fmt::format("[{}]", host);
  return std::string(host);
}

std::string joinHostPort(std::string_view host, std::uint16_t port) {
  return fmt::format("{}:{}", bracketedHost(host), port);
}

std::string serverAddrText(const serverAddr& server) {
  return joinHostPort(ipText(server.address), server.port);
}

}  // namespace kelvaro
