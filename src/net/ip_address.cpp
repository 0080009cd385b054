/*
 * Converts between IP texts and ipAddress values. parseIp reads them with inet_pton, and ipText
 * and aaaaText write them, with ipv6Text producing the compressed form. ipLess gives the order
 * that sorting and duplicate removal use.
 */
#include "net/ip_address.h"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <tuple>

namespace kelvaro {

namespace {

std::string ipv4Text(const std::uint8_t* b) {
  return fmt::format("{}.{}.{}.{}", b[0], b[1], b[2], b[3]);
}

// RFC 5952: lower-case groups without leading zeros, the first longest run of two or more zero
// groups as "::".
std::string ipv6Text(const std::array<std::uint8_t, 16>& b) {
  std::array<unsigned, 8> groups{};
  for (std::size_t i = 0; i < 8; ++i) groups[i] = (unsigned{b[2 * i]} << 8) | b[2 * i + 1];
  // Ties keep the first run, since only a longer run replaces it: 2001:db8:0:0:1:0:0:1 becomes
  // 2001:db8::1:0:0:1.
  int bestStart = -1, bestLength = 0;
  for (int i = 0; i < 8;) {
    if (groups[static_cast<std::size_t>(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[static_cast<std::size_t>(j)] == 0) ++j;
    if (j - i > bestLength) bestStart = i, bestLength = j - i;
    i = j;
  }
  // A lone zero group is written as "0", not "::".
  if (bestLength < 2) bestStart = -1;
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      out += "::";
      // Together with the loop's ++i this skips every group of the run.
      i += bestLength - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    out += fmt::format("{:x}", groups[static_cast<std::size_t>(i)]);
  }
  return out;
}

}  // namespace

bool isIpv4Mapped(const std::array<std::uint8_t, 16>& bytes) {
  return std::all_of(bytes.begin(), bytes.begin() + 10, [](auto x) { return x == 0; }) &&
         bytes[10] == 0xff && bytes[11] == 0xff;
}

std::optional<ipAddress> parseIp(std::string_view text) {
  ipAddress address;
  // inet_pton needs a NUL-terminated string, which a string_view need not be.
  const std::string whole(text);
  // glibc's inet_pton takes exactly four dotted parts and refuses leading zeros.
  if (inet_pton(AF_INET, whole.c_str(), address.bytes.data()) == 1) return address;
  const auto percent = whole.find('%');
  const auto host = whole.substr(0, percent);
  if (percent != std::string::npos) {
    address.zone = whole.substr(percent + 1);
    // A "%" with nothing after it, as in "fe80::1%", is refused.
    if (address.zone.empty()) return std::nullopt;
  }
  if (inet_pton(AF_INET6, host.c_str(), address.bytes.data()) != 1) return std::nullopt;
  address.v6 = true;
  return address;
}

std::string ipText(const ipAddress& address) {
  if (!address.v6) return ipv4Text(address.bytes.data());
  auto text = isIpv4Mapped(address.bytes) ? "::ffff:" + ipv4Text(address.bytes.data() + 12)
                                          : ipv6Text(address.bytes);
  if (!address.zone.empty()) text += "%" + address.zone;
  return text;
}

std::string aaaaText(const std::array<std::uint8_t, 16>& bytes) {
  if (isIpv4Mapped(bytes)) return ipv4Text(bytes.data() + 12);
  return ipv6Text(bytes);
}

bool ipLess(const ipAddress& a, const ipAddress& b) {
  // false orders before true, so IPv4 comes first. The bytes are in network order, so comparing
  // them byte by byte compares numeric values, and an empty zone orders before any other.
  return std::tie(a.v6, a.bytes, a.zone) < std::tie(b.v6, b.bytes, b.zone);
}

}  // namespace kelvaro
