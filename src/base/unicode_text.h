// Unicode text operations on UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace kelvaro {

// Returns the text lower-cased by the Unicode simple case mapping; every byte that is not part of a
// valid UTF-8 sequence becomes U+FFFD. Plain ASCII text has only A to Z changed.
[[nodiscard]] std::string lowerCase(std::string_view text);

}  // namespace kelvaro
