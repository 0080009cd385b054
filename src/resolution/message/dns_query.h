// The query that both lookups send: its fully qualified name, its ID and its wire form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kelvaro {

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

// Returns a query for the name as the user gave it: asked for as lookupName gives it, fully
// qualified, with a fresh ID. Fails only when the random source fails.
[[nodiscard]] Result<dnsQuery> queryForName(std::string_view name, std::uint16_t type);

// Returns the wire form of the query with the given ID. Fails when the name cannot be encoded
// (an empty label, a label over 63 bytes, a name over 255 bytes, a bad escape) or does not end in
// an unescaped dot.
[[nodiscard]] Result<std::vector<std::uint8_t>> packQuery(const dnsQuery& query, std::uint16_t id);

}  // namespace kelvaro
