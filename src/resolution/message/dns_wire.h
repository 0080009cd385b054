// Decoding of whole DNS messages, record by record, with the checks that the library leaves out.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.h"
#include "resolution/message/ldns_handles.h"

namespace kelvaro {

// A decoded message: the library's packet and the header's flags word as it came on the wire,
// which holds the reserved Z bit that the packet has no field for.
struct dnsMessage {
  ldnsPkt packet;
  std::uint16_t flags = 0;
};

// The message library's wording for an answer that carries another message ID than the query.
inline constexpr std::string_view idMismatchText = "dns: id mismatch";

// Decodes a whole DNS message; an OPT record of the additional section becomes the packet's EDNS
// values. Fails with "dns: short read" below the 12-byte header, with the library's error for any
// other undecodable message, for a record whose fields do not fill exactly its stated data length,
// and for HTTPS and SVCB records without priority and target name or whose service parameters break
// the wire rules (keys not strictly increasing, key 65535, a parameter running past the record, a
// value of the wrong length or form for its key). Bytes after the last record are ignored.
[[nodiscard]] Result<dnsMessage> unpackMessage(std::span<const std::uint8_t> wire);

// True when the header's reserved Z bit (mask 0x0040 of the flags word) is set.
[[nodiscard]] bool headerZeroFlag(const dnsMessage& message);

// Returns the response code with the EDNS extended bits above the header's four when the message
// has an EDNS record.
[[nodiscard]] int responseCode(const ldns_pkt& message);

}  // namespace kelvaro
