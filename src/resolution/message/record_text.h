// Presentation text of names, types, classes and resource records.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "resolution/message/ldns_handles.h"

// Returns a name in wire form as its fully qualified text: labels joined by dots and a final dot.
// Within a label a blank, " ' ( ) . ; @ and \ print behind a backslash and bytes outside printable
// ASCII as a backslash and three decimal digits; "=" prints as itself. Never fails.
[[nodiscard]] std::string nameText(const ldns_rdf& name);

// Returns bytes as the inside of a quoted character string: " and \ behind a backslash, bytes
// outside printable ASCII as a backslash and three decimal digits, every other byte as itself.
[[nodiscard]] std::string characterText(std::span<const std::uint8_t> bytes);

// Returns the mnemonic of a record type (TYPEnnn when it has none) and of a class (CLASSnnn).
[[nodiscard]] std::string typeText(ldns_rr_type type);
[[nodiscard]] std::string classText(ldns_rr_class rrClass);

// Returns the record's data in the zone-file form of its type; empty data as "\# 0". HTTPS and SVCB
// records print their priority, target name and service parameters as svcParamsText does.
[[nodiscard]] std::string rdataText(const ldns_rr& record);

// Returns one record line: owner name, TTL, class, type and data, separated by tabs.
[[nodiscard]] std::string recordText(const ldns_rr& record);
