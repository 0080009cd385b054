/*
 * Wraps utf8proc_iterate so that each step moves forward by at least one byte, and counts
 * characters in those steps.
 */
#include "base/unicode_text.h"

#include <utf8proc.h>

namespace kelvaro {

utf8Step decodeUtf8At(std::string_view text, std::size_t pos) {
  utf8proc_int32_t codePoint = 0;
  const auto* start = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos);
  const auto width =
      utf8proc_iterate(start, static_cast<utf8proc_ssize_t>(text.size() - pos), &codePoint);
  // A negative result from utf8proc_iterate marks an invalid sequence, which is reported as -1
  // with width 1.
  if (width <= 0) return {-1, 1};
  return {codePoint, static_cast<std::size_t>(width)};
}

std::string_view leadingCharacters(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) {
    pos += decodeUtf8At(text, pos).width;
  }
  return text.substr(0, pos);
}

}  // namespace kelvaro
