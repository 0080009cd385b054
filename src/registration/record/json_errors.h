// Texts for JSON that cannot be read: the reader's fault turned into a message that names the
// offending character and what was expected in its place.
#pragma once

#include <string>
#include <string_view>

namespace kelvaro {

// What is known when the reader stops on malformed input.
struct jsonFault {
  std::string_view readerMessage;  // the reader's own message
  std::string_view lastToken;      // the reader's text of the token it was reading
  bool atEnd = false;              // the input ran out
  std::string_view character;      // the character the reader stopped at
  std::string_view before;         // up to four bytes read just before that character
};

// Returns "unexpected end of JSON input" for input cut short, else "invalid character 'c' " and
// where it was met ("looking for beginning of value", "after top-level value", "after object
// key", "in string literal", "in literal true (expecting 'r')" ...).
[[nodiscard]] std::string syntaxErrorText(const jsonFault& fault);

}  // namespace kelvaro
