// Network end points: an IP address with a port, and host ":" port texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "net/ip_address.h"

namespace kelvaro {

struct hostPort {
  std::string host;                   // without square brackets; an IPv6 host may carry "%zone"
  std::optional<std::uint16_t> port;  // none when the host part names no port
};

// Splits the host part into a host and a port when it reads host ":" port, with an IPv6 host in
// square brackets; otherwise the whole text is the host, judged without brackets when it stands in
// them. The port must be a decimal number from 0 to 65535 and the host an IPv4 text, an IPv6 text
// (with an optional zone) or a valid domain name. Fails with "invalid port <port>: ..." or
// "invalid address <host>: ..." around the domain-name error.
[[nodiscard]] Result<hostPort> parseHostPort(std::string_view hostPart);

// Returns the host in square brackets when it holds a ":" (IPv6), otherwise as it is.
[[nodiscard]] std::string bracketedHost(std::string_view host);

// Returns host ":" port, with the host in square brackets when it holds a ":" (IPv6).
[[nodiscard]] std::string joinHostPort(std::string_view host, std::uint16_t port);

// An IP address and a port, such as a name server of the host.
struct serverAddr {
  ipAddress address;
  std::uint16_t port = 53;
};

// Returns the server's text: 192.0.2.53:53, [2001:db8::53]:53 or [fe80::1%eth0]:53.
[[nodiscard]] std::string serverAddrText(const serverAddr& server);

}  // namespace kelvaro
