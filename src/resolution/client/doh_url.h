// The URL of a DNS-over-HTTPS request.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "resolution/client/upstream.h"

// Returns "https://", the user information and "@" when there is any, the host (an IPv6 address in
// brackets), ":" and the port, the path, then "?dns=" and the wire form of the query in base64url
// without padding. The resolver text's own query and fragment are left out.
[[nodiscard]] std::string dohRequestUrl(const dohServer& server,
                                        std::span<const std::uint8_t> wire);
