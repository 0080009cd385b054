#include "base/unicode_text.h"

#include <utf8proc.h>

namespace kelvaro {

std::string lowerCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
      ++pos;
      continue;
    }
    utf8proc_int32_t rune = 0;
    const auto width =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                         static_cast<utf8proc_ssize_t>(text.size() - pos), &rune);
    if (width <= 0) {
      rune = 0xFFFD;
      pos += 1;
    } else {
      rune = utf8proc_tolower(rune);
      pos += static_cast<std::size_t>(width);
    }
    utf8proc_uint8_t encoded[4];
    const auto length = utf8proc_encode_char(rune, encoded);
    out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
  }
  return out;
}

}  // namespace kelvaro
