// The addresses of a DNS server: its IP address, or what the system's host-name resolution gives
// for its host name.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "net/ip_address.h"

namespace kelvaro {

// Returns the addresses sorted for connecting: every IPv4 address before every IPv6 address, each
// family ascending by numeric value, duplicates once.
[[nodiscard]] std::vector<ipAddress> orderServerAddresses(std::vector<ipAddress> addresses);

// Returns the server's addresses in connecting order. An IP text is the one address, with no
// resolution. A domain name is resolved through the system's ordinary host-name resolution (hosts
// file and name servers, IPv4 and IPv6), waiting at most the time-out. Fails naming host and port,
// as in `dialing "dns.resolver.test:53": resolving hostname: ...`.
[[nodiscard]] Result<std::vector<ipAddress>> serverAddresses(std::string_view host,
                                                             std::uint16_t port,
                                                             std::chrono::milliseconds timeout);

}  // namespace kelvaro
