// The host's name servers, read from its stub-resolver configuration without any network traffic.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "net/endpoint.h"

namespace kelvaro {

// Returns the name servers of the first three nameserver lines that hold an IP address, each with
// the given port; 127.0.0.1 and ::1 when the file cannot be read or yields none. A nameserver line
// begins with the keyword in lower case and a blank or a tab; its first word after the keyword is
// the address, and the rest of the line is ignored. Only a regular
// file is read (anything else counts as unreadable), and only its first 64 KiB. 127.0.0.11 is left
// out, duplicates are dropped, and the list is sorted (IPv4 first, then by numeric value, zone and
// port). Fails with "system resolvers: ..." when nothing is left.
[[nodiscard]] Result<std::vector<serverAddr>> systemResolvers(
    const std::filesystem::path& resolvConf, std::uint16_t port);

}  // namespace kelvaro
