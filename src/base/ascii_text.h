// ASCII text as protocols write it: the classes of its characters, letter case that does not count,
// and blanks around a value.
#pragma once

#include <string>
#include <string_view>

namespace kelvaro {

// True when the text holds only ASCII bytes (below 0x80).
[[nodiscard]] bool isAsciiText(std::string_view text);

// True for an ASCII letter, either case.
[[nodiscard]] bool isAsciiLetter(char c);

// True for "0" to "9".
[[nodiscard]] bool isAsciiDigit(char c);

// True for an ASCII letter or digit.
[[nodiscard]] bool isAsciiLetterOrDigit(char c);

// True for "0" to "9" and "a" to "f" in either case.
[[nodiscard]] bool isHexDigit(char c);

// True for the ASCII control characters, U+0000 to U+001F and U+007F.
[[nodiscard]] bool isAsciiControl(char c);

// True when the texts are equal once ASCII letters are taken without regard to case.
[[nodiscard]] bool equalIgnoringCase(std::string_view a, std::string_view b);

// The text with its ASCII capitals made small; every other byte stays as it is.
[[nodiscard]] std::string lowerAscii(std::string_view text);

// The text with its first byte made small when that is an ASCII capital, so that a library's
// message reads as a phrase: "Connection refused" becomes "connection refused".
[[nodiscard]] std::string lowerFirst(std::string_view text);

// The text without the spaces, tabs, carriage returns and line feeds at either end.
[[nodiscard]] std::string_view trimBlanks(std::string_view text);

}  // namespace kelvaro
