// The two normalisers of the command line: the name to resolve and the resolver option.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvaro {

// Returns the text lower-cased, with every "http://" and "https://" removed, cut at the first "/".
// Ports, user information, queries and other schemes stay. Never fails.
[[nodiscard]] std::string extractDomain(std::string_view url);

// Returns "system", a plain DNS server address (the first segment, when it holds a ":"), or an
// "https://" URL ("/dns-query" added when no path was given). The option prefix characters are
// stripped from the front, a password in the user information is replaced by "***"
// (withPasswordHidden: the result never holds a byte of it), and the rest is lower-cased and its
// schemes removed. Never fails.
[[nodiscard]] std::string cleanDnsURL(std::string_view url);

// Returns the text lower-cased by the Unicode simple case mapping; every byte that is not part of a
// valid UTF-8 sequence becomes U+FFFD. Plain ASCII text has only A to Z changed.
[[nodiscard]] std::string lowerCase(std::string_view text);

// Removes every "http://" and "https://" in one left-to-right pass; text that comes to read like a
// scheme only through a removal stays.
[[nodiscard]] std::string removeSchemes(std::string_view text);

// Cuts the text at every "/"; empty segments count and there is always at least one segment.
[[nodiscard]] std::vector<std::string_view> segments(std::string_view text);

}  // namespace kelvaro
