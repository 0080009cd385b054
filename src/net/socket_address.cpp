/*
 * Converts between an ipAddress with a port and a sockaddr_in or sockaddr_in6 held in a
 * sockaddr_storage, mapping an IPv6 zone to and from the scope id.
 */
#include "net/socket_address.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

#include "base/ascii_text.h"

namespace kelvaro {

Result<socketAddress> toSocketAddress(const ipAddress& address, std::uint16_t port) {
  socketAddress out;
  if (!address.v6) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    std::memcpy(&in.sin_addr, address.bytes.data(), 4);
    std::memcpy(&out.storage, &in, sizeof in);
    out.length = sizeof in;
    return out;
  }
  sockaddr_in6 in6{};
  in6.sin6_family = AF_INET6;
  in6.sin6_port = htons(port);
  std::memcpy(&in6.sin6_addr, address.bytes.data(), 16);
  if (!address.zone.empty()) {
    const auto& zone = address.zone;
    // At most nine digits always fit the 32-bit scope id; a longer digit string is looked up as an
    // interface name.
    if (std::all_of(zone.begin(), zone.end(), isAsciiDigit) && zone.size() <= 9) {
      in6.sin6_scope_id = static_cast<std::uint32_t>(std::stoul(zone));
    } else {
      in6.sin6_scope_id = if_nametoindex(zone.c_str());
      if (in6.sin6_scope_id == 0) return fail("no network interface named " + zone);
    }
  }
  std::memcpy(&out.storage, &in6, sizeof in6);
  out.length = sizeof in6;
  return out;
}

serverAddr fromSocketAddress(const sockaddr* address) {
  serverAddr out;
  // Any family other than AF_INET is read as IPv6; host lookup and dialing pass only IPv4 and IPv6
  // addresses.
  if (address->sa_family == AF_INET) {
    sockaddr_in in{};
    std::memcpy(&in, address, sizeof in);
    std::memcpy(out.address.bytes.data(), &in.sin_addr, 4);
    out.port = ntohs(in.sin_port);
    return out;
  }
  sockaddr_in6 in6{};
  std::memcpy(&in6, address, sizeof in6);
  out.address.v6 = true;
  std::memcpy(out.address.bytes.data(), &in6.sin6_addr, 16);
  out.port = ntohs(in6.sin6_port);
  if (in6.sin6_scope_id != 0) {
    char name[IF_NAMESIZE] = {};
    // When the interface has no name, the number becomes the zone, which toSocketAddress reads
    // back as a number.
    out.address.zone = if_indextoname(in6.sin6_scope_id, name) != nullptr
                           ? std::string(name)
                           : std::to_string(in6.sin6_scope_id);
  }
  return out;
}

}  // namespace kelvaro
