// Base64 forms of binary values: padded, as record texts write them, and URL-safe, as request URLs
// carry them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kelvaro {

// Returns the bytes in the standard base64 alphabet, padded with "=".
[[nodiscard]] std::string base64Text(std::span<const std::uint8_t> bytes);

// Returns the bytes in the URL-safe base64 alphabet with the trailing "=" left off.
[[nodiscard]] std::string base64Url(std::span<const std::uint8_t> bytes);

}  // namespace kelvaro
