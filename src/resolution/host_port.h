// The host part of a resolver text: a host, optionally followed by ":" and a port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

struct hostPort {
  std::string host;                   // without square brackets; an IPv6 host may carry "%zone"
  std::optional<std::uint16_t> port;  // none when the host part names no port
};

// Splits the host part into a host and a port when it reads host ":" port, with an IPv6 host in
// square brackets; otherwise the whole text is the host, judged without brackets when it stands in
// them. The port must be a decimal number from 0 to 65535 and the host an IPv4 text, an IPv6 text
// (with an optional zone) or a valid domain name. Fails with "invalid port %s: ..." or
// "invalid address %s: ..." around the domain-name error.
[[nodiscard]] Result<hostPort> parseHostPort(std::string_view hostPart);

// Returns host ":" port, with the host in square brackets when it holds a ":" (IPv6).
[[nodiscard]] std::string joinHostPort(std::string_view host, std::uint16_t port);
