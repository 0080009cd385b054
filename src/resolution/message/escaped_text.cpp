#include "resolution/message/escaped_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

namespace kelvaro {

namespace {

// Appends the byte, behind a backslash when it is one of `special`, as a backslash and three
// decimal digits when it is outside printable ASCII.
void appendEscaped(std::string& out, std::uint8_t byte, std::string_view special) {
  if (byte < 0x20 || byte > 0x7e) {
    out += fmt::format("\\{:03}", byte);
    return;
  }
  if (special.find(static_cast<char>(byte)) != std::string_view::npos) out += '\\';
  out += static_cast<char>(byte);
}

}  // namespace

std::string nameText(const ldns_rdf& name) {
  const std::span<const std::uint8_t> wire(ldns_rdf_data(&name), ldns_rdf_size(&name));
  std::string out;
  std::size_t at = 0;
  while (at < wire.size() && wire[at] != 0) {
    const std::size_t length = wire[at];
    for (const auto byte : wire.subspan(at + 1, std::min(length, wire.size() - at - 1))) {
      appendEscaped(out, byte, " \"'().;@\\");
    }
    out += '.';
    at += 1 + length;
  }
  return out.empty() ? "." : out;
}

std::string characterText(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (const auto byte : bytes) appendEscaped(out, byte, "\"\\");
  return out;
}

std::string hexText(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const auto byte : bytes) out += fmt::format("{:02x}", byte);
  return out;
}

}  // namespace kelvaro
