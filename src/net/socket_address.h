// Conversions between IP addresses with a port and the operating system's socket addresses.
#pragma once

#include <sys/socket.h>

#include <cstdint>

#include "base/error.h"
#include "net/endpoint.h"

namespace kelvaro {

struct socketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// Returns the socket address of an IP address and port. An IPv6 zone names an interface or gives
// its number. Fails when the zone names no interface.
[[nodiscard]] Result<socketAddress> toSocketAddress(const ipAddress& address, std::uint16_t port);

// Returns the IP address and port of an IPv4 or IPv6 socket address; an IPv6 scope becomes the zone
// (the interface's name, or its number when it has none).
[[nodiscard]] serverAddr fromSocketAddress(const sockaddr* address);

}  // namespace kelvaro
