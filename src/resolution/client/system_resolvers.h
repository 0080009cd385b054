// The host's name servers, read from its stub-resolver configuration without any network traffic.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "net/endpoint.h"

namespace kelvaro {

// Returns the name servers that a resolv.conf text names, as the C library reads it: the first
// three nameserver lines whose value is an IP address, each with the given port; 127.0.0.1 and ::1
// when it names none. A nameserver line begins with the keyword in lower case and a blank or a tab;
// its value runs from the next byte that is neither to the next blank, tab or line end, and must be
// an address as a whole (inet_aton's IPv4 forms such as 127.1 included; IPv6 with an optional "%"
// zone, kept unless it is empty or holds a control character); the rest of the line is ignored. A
// line counts up to its first NUL byte. 127.0.0.11 is left out, duplicates are dropped, and the
// list is sorted (IPv4 first, then by numeric value, zone and port); it is empty when 127.0.0.11
// was all the text named. Never fails.
[[nodiscard]] std::vector<serverAddr> resolvConfServers(std::string_view text, std::uint16_t port);

// Returns resolvConfServers of the file: only a regular file is read (anything else counts as
// unreadable, which gives 127.0.0.1 and ::1), and only its first 64 KiB, less a last line cut
// there. Fails with "system resolvers: ..." when nothing is left.
[[nodiscard]] Result<std::vector<serverAddr>> systemResolvers(
    const std::filesystem::path& resolvConf, std::uint16_t port);

}  // namespace kelvaro
