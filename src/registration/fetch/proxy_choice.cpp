#include "registration/fetch/proxy_choice.h"

#include <cstdlib>
#include <vector>

#include "base/ascii_text.h"
#include "base/quote.h"
#include "net/ip_address.h"
#include "net/url.h"

namespace kelvaro {

namespace {

struct urlParts {
  std::string scheme, host, port;
};

std::optional<urlParts> partsOf(std::string_view url) {
  const auto read = readUrl(url);
  // An unreadable URL yields nothing, and chooseProxy then connects directly.
  if (!read) return std::nullopt;
  urlParts parts{read->scheme, lowerAscii(read->host), read->port};
  // The brackets are stripped so that an IPv6 host compares with NO_PROXY addresses: "[::1]"
  // becomes "::1".
  if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']') {
    parts.host = parts.host.substr(1, parts.host.size() - 2);
  }
  return parts;
}

std::string firstSet(const environmentLookup& environment, std::string_view upper,
                     std::string_view lower) {
  for (const auto name : {upper, lower}) {
    if (auto value = environment(name); value && !value->empty()) return *value;
  }
  return {};
}

// Sixteen bytes, IPv4 written as IPv4-mapped, so that both spellings of an address compare equal.
std::optional<std::array<std::uint8_t, 16>> addressBytes(std::string_view text) {
  const auto ip = parseIp(text);
  if (!ip) return std::nullopt;
  if (ip->v6) return ip->bytes;
  std::array<std::uint8_t, 16> mapped{};
  // This is the IPv4-mapped form: bytes 10 and 11 are 0xff, and the four IPv4 bytes fill bytes 12
  // to 15.
  mapped[10] = mapped[11] = 0xff;
  std::copy_n(ip->bytes.begin(), 4, mapped.begin() + 12);
  return mapped;
}

bool isLoopback(const std::array<std::uint8_t, 16>& bytes) {
  if (isIpv4Mapped(bytes)) return bytes[12] == 127;
  for (std::size_t i = 0; i < 15; ++i) {
    if (bytes[i] != 0) return false;
  }
  return bytes[15] == 1;
}

// "192.0.2.0/24" or "2001:db8::/32" holding the address: an IPv4 block holds IPv4 addresses only.
bool blockHolds(std::string_view block, const std::array<std::uint8_t, 16>& address) {
  const auto slash = block.find('/');
  const auto network = addressBytes(block.substr(0, slash));
  const auto lengthText = block.substr(slash + 1);
  if (!network || lengthText.empty() || lengthText.size() > 3) return false;
  int length = 0;
  for (const char c : lengthText) {
    if (c < '0' || c > '9') return false;
    length = length * 10 + (c - '0');
  }
  const bool v4 = block.substr(0, slash).find(':') == std::string_view::npos;
  if (length > (v4 ? 32 : 128) || v4 != isIpv4Mapped(address)) return false;
  // The prefix is counted over all sixteen bytes: an IPv4 /24 becomes 120 bits, covering the 96
  // bits of the mapped prefix and 24 bits of the address.
  std::size_t bits = static_cast<std::size_t>(length) + (v4 ? 96 : 0);
  for (std::size_t i = 0; i < 16 && bits > 0; ++i) {
    const unsigned take = bits >= 8 ? 8U : static_cast<unsigned>(bits);
    // With take 3, 0xff00 >> 3 is 0x1fe0, which is cast to 0xe0, the top three bits; with take 8
    // the mask is 0xff.
    const auto mask = static_cast<std::uint8_t>(0xff00U >> take);
    if ((network->at(i) & mask) != (address[i] & mask)) return false;
    bits -= take;
  }
  return true;
}

// Splits "host:port" and "[v6]:port"; a text without a port (a bare IPv6 address included) is
// all host.
std::pair<std::string_view, std::string_view> splitHostPort(std::string_view entry) {
  if (entry.starts_with('[')) {
    const auto close = entry.find(']');
    if (close != std::string_view::npos && entry.substr(close + 1).starts_with(':')) {
      return {entry.substr(1, close - 1), entry.substr(close + 2)};
    }
    return {entry, {}};
  }
  const auto colon = entry.find(':');
  // A second colon means an unbracketed IPv6 address, which is kept whole as host.
  if (colon == std::string_view::npos || entry.find(':', colon + 1) != std::string_view::npos) {
    return {entry, {}};
  }
  return {entry.substr(0, colon), entry.substr(colon + 1)};
}

bool matchesEntry(std::string_view entry, const urlParts& url,
                  const std::optional<std::array<std::uint8_t, 16>>& address) {
  if (entry.find('/') != std::string_view::npos) return address && blockHolds(entry, *address);
  auto [host, port] = splitHostPort(entry);
  if (host.empty() || (!port.empty() && port != url.port)) return false;
  if (const auto entryAddress = addressBytes(host)) return address && *entryAddress == *address;
  // "*.example.com" becomes ".example.com", which matches subdomains only, by suffix.
  if (host.starts_with("*.")) host.remove_prefix(1);
  if (host.starts_with('.')) return std::string_view(url.host).ends_with(host);
  // A bare domain matches itself or any subdomain: "example.com" matches "a.example.com" but not
  // "badexample.com".
  return url.host == host || std::string_view(url.host).ends_with("." + std::string(host));
}

bool bypassed(const urlParts& url, std::string_view noProxy) {
  if (url.host == "localhost") return true;
  const auto address = addressBytes(url.host);
  if (address && isLoopback(*address)) return true;
  // The list is lowered once so that its entries compare with the host that partsOf lowered.
  const std::string list = lowerAscii(noProxy);
  std::string_view rest = list;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    // Entries that are empty after trimming are skipped below, so "a,,b" and a trailing comma
    // match nothing.
    const auto entry = trimBlanks(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (entry == "*") return true;
    if (!entry.empty() && matchesEntry(entry, url, address)) return true;
  }
  return false;
}

}  // namespace

environmentLookup processEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

Result<proxyChoice> chooseProxy(std::string_view url, const environmentLookup& environment) {
  const auto parts = partsOf(url);
  if (!parts) return proxyChoice{};
  std::string proxy;
  if (parts->scheme == "https") {
    proxy = firstSet(environment, "HTTPS_PROXY", "https_proxy");
  } else if (parts->scheme == "http") {
    proxy = firstSet(environment, "HTTP_PROXY", "http_proxy");
    const auto method = environment("REQUEST_METHOD");
    if (!proxy.empty() && method && !method->empty()) {
      return fail("refusing to use HTTP_PROXY value in CGI environment");
    }
  }
  if (proxy.empty() || bypassed(*parts, firstSet(environment, "NO_PROXY", "no_proxy"))) {
    return proxyChoice{};
  }
  if (!hasScheme(proxy)) proxy.insert(0, "http://");
  auto split = splitCredentials(proxy);
  if (!split) {
    // The message shows the value with its password hidden, since the text may hold one.
    return fail("unsupported proxy syntax in " + quoted(withPasswordHidden(proxy)), split.error());
  }
  return split;
}

}  // namespace kelvaro
