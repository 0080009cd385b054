// Reading big-endian numbers from DNS wire data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Returns the two bytes at `at` as a number in network byte order; the caller checks the bounds.
[[nodiscard]] inline std::uint16_t readUint16(std::span<const std::uint8_t> data, std::size_t at) {
  return static_cast<std::uint16_t>((data[at] << 8) | data[at + 1]);
}
