// Text operations shared by the two normalisers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Returns the text lower-cased by the Unicode simple case mapping; every byte that is not part of a
// valid UTF-8 sequence becomes U+FFFD. Plain ASCII text has only A to Z changed.
[[nodiscard]] std::string lowerCase(std::string_view text);

// Removes every "http://" and "https://" in one left-to-right pass; text that comes to read like a
// scheme only through a removal stays.
[[nodiscard]] std::string removeSchemes(std::string_view text);

// Cuts the text at every "/"; empty segments count and there is always at least one segment.
[[nodiscard]] std::vector<std::string_view> segments(std::string_view text);
