// The escaped texts of wire bytes that presentation forms are built from: names, character strings
// and hexadecimal data.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "resolution/message/ldns_handles.h"

namespace kelvaro {

// Returns a name in wire form as its fully qualified text: labels joined by dots and a final dot.
// Within a label a blank, " ' ( ) . ; @ and \ print behind a backslash and bytes outside printable
// ASCII as a backslash and three decimal digits; "=" prints as itself. Never fails.
[[nodiscard]] std::string nameText(const ldns_rdf& name);

// Returns bytes as the inside of a quoted character string: " and \ behind a backslash, bytes
// outside printable ASCII as a backslash and three decimal digits, every other byte as itself.
[[nodiscard]] std::string characterText(std::span<const std::uint8_t> bytes);

// Returns the bytes as lower-case hexadecimal digits, two for each byte, with nothing between them.
[[nodiscard]] std::string hexText(std::span<const std::uint8_t> bytes);

}  // namespace kelvaro
