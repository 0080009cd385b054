// Stepping through UTF-8 text by characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvaro {

// One decoded step of a UTF-8 text: the code point, or -1 for a byte that starts no valid sequence.
struct utf8Step {
  std::int32_t codePoint;
  std::size_t width;  // in bytes; 1 for a byte that starts no valid sequence
};

// Decodes the character that starts at pos, which must be inside the text.
[[nodiscard]] utf8Step decodeUtf8At(std::string_view text, std::size_t pos);

// Returns the front of the text that holds its first count characters (code points; a byte that
// starts no valid UTF-8 sequence counts as one), or the whole text when it has no more. Never cuts
// inside a character.
[[nodiscard]] std::string_view leadingCharacters(std::string_view text, std::size_t count);

}  // namespace kelvaro
