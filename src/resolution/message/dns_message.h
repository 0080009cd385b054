// DNS messages: the query that both lookups send, its wire form, and the decoding of answers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "resolution/message/ldns_handles.h"

// A query as the lookups build it: one question of class IN, the flags word 0x0100 (RD), no other
// records and no EDNS record. The name is kept in presentation form and only encoded when packed,
// so a name that cannot be encoded fails at the exchange.
struct dnsQuery {
  std::uint16_t Id = 0;
  std::string Name;  // fully qualified presentation form, e.g. "web.shop.test."
  std::uint16_t Type = 1;
};

// Returns the name unchanged when it ends in an unescaped dot (an even number of backslashes before
// it), otherwise the name with one "." appended. The empty name becomes ".".
[[nodiscard]] std::string fullyQualified(std::string_view name);

// Returns a query for the fully qualified name and type with a fresh ID from the kernel's secure
// random source. Fails only when the random source fails.
[[nodiscard]] Result<dnsQuery> buildQuery(std::string_view fqdn, std::uint16_t type);

// Returns the wire form of the query with the given ID. Fails when the name cannot be encoded
// (an empty label, a label over 63 bytes, a name over 255 bytes, a bad escape) or does not end in
// an unescaped dot.
[[nodiscard]] Result<std::vector<std::uint8_t>> packQuery(const dnsQuery& query, std::uint16_t id);

// Decodes a whole DNS message; an OPT record of the additional section becomes the packet's EDNS
// values. Fails with "dns: short read" below the 12-byte header, with the library's error for any
// other undecodable message, for a record whose fields do not fill exactly its stated data length,
// and for HTTPS and SVCB records without priority and target name or whose service parameters break
// the wire rules (keys not strictly increasing, key 65535, a parameter running past the record, a
// value of the wrong length or form for its key). Bytes after the last record are ignored.
[[nodiscard]] Result<ldnsPkt> unpackMessage(std::span<const std::uint8_t> wire);

// True when the header's reserved Z bit (mask 0x0040 of the flags word) was set in the message that
// unpackMessage decoded; false for packets made otherwise. The library keeps no field for the bit,
// so unpackMessage records the flags word in the packet's query-time field: leave that field alone.
[[nodiscard]] bool headerZeroFlag(const ldns_pkt& message);

// Returns the presentation text of a whole message: header, EDNS pseudo-section, question, answer,
// authority and additional sections. HTTPS and SVCB records print each service parameter as
// ` key="value"`, with the value of key 5 (ech) in base64 and "" when empty.
[[nodiscard]] std::string presentationText(const ldns_pkt& message);
