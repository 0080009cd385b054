// IP address texts: strict parsing and the canonical forms the program prints.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaro {

struct ipAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};  // IPv4 in the first four bytes
  std::string zone;                      // IPv6 only; empty when none
};

// Parses dotted-decimal IPv4 (four parts 0-255, no leading zeros) or IPv6 text (at most one "::",
// an optional dotted IPv4 tail, an optional "%" and a non-empty zone). Returns nothing otherwise.
[[nodiscard]] std::optional<ipAddress> parseIp(std::string_view text);

// True for an IPv4-mapped IPv6 address: 80 zero bits, 16 one bits, then the IPv4 address.
[[nodiscard]] bool isIpv4Mapped(const std::array<std::uint8_t, 16>& bytes);

// Returns the IPv4 text, or the IPv6 text of RFC 5952 with "%zone" appended. An IPv4-mapped
// address keeps its mixed form (::ffff:192.0.2.1).
[[nodiscard]] std::string ipText(const ipAddress& address);

// Returns the RFC 5952 text of sixteen address bytes, except that an IPv4-mapped address is written
// as its dotted IPv4 address alone.
[[nodiscard]] std::string aaaaText(const std::array<std::uint8_t, 16>& bytes);

// Orders addresses: IPv4 before IPv6, then by numeric value, then no zone before a zone, then zones
// byte by byte.
[[nodiscard]] bool ipLess(const ipAddress& a, const ipAddress& b);

}  // namespace kelvaro
