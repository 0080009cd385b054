#include "registration/record/whois_record.h"

#include <algorithm>

namespace kelvaro {

namespace {

// Lengths in packed bytes: seven bits a byte, low bits first, the high bit set on all but the last.
void packLength(std::string& out, std::size_t length) {
  for (; length >= 0x80; length >>= 7) out.push_back(static_cast<char>((length & 0x7f) | 0x80));
  out.push_back(static_cast<char>(length));
}

// Reads a length written by packLength from the front of from and moves past it.
std::size_t unpackLength(std::string_view& from) {
  std::size_t length = 0;
  for (unsigned shift = 0; !from.empty(); shift += 7) {
    const auto byte = static_cast<unsigned char>(from.front());
    from.remove_prefix(1);
    length |= static_cast<std::size_t>(byte & 0x7f) << shift;
    if (byte < 0x80) break;
  }
  return length;
}

void packText(std::string& out, std::string_view text) {
  packLength(out, text.size());
  out += text;
}

std::string unpackText(std::string_view& from) {
  const std::size_t length = std::min(unpackLength(from), from.size());
  std::string text(from.substr(0, length));
  from.remove_prefix(length);
  return text;
}

}  // namespace

void pack(std::string& out, const whoisEvents& event) {
  packText(out, event.EventAction);
  packText(out, event.EventDate);
}

void unpack(std::string_view& from, whoisEvents& event) {
  event.EventAction = unpackText(from);
  event.EventDate = unpackText(from);
}

// An entity without a jCard, the common case of a hostile body, takes two bytes.
void pack(std::string& out, const whoisEntities& entity) {
  packText(out, entity.Handle);
  packLength(out, entity.VCardArray.Count);
  if (entity.VCardArray.Count > 0) packText(out, entity.VCardArray.Text);
}

void unpack(std::string_view& from, whoisEntities& entity) {
  entity.Handle = unpackText(from);
  entity.VCardArray.Count = unpackLength(from);
  entity.VCardArray.Text = entity.VCardArray.Count > 0 ? unpackText(from) : std::string();
}

}  // namespace kelvaro
