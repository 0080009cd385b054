// ASCII text as protocols write it: letter case that does not count, and blanks around a value.
#pragma once

#include <string>
#include <string_view>

// True when the texts are equal once ASCII letters are taken without regard to case.
[[nodiscard]] bool equalIgnoringCase(std::string_view a, std::string_view b);

// True when the text begins with the prefix, ASCII letters taken without regard to case.
[[nodiscard]] bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

// The text with its ASCII capitals made small; every other byte stays as it is.
[[nodiscard]] std::string lowerAscii(std::string_view text);

// The text without the spaces, tabs, carriage returns and line feeds at either end.
[[nodiscard]] std::string_view trimBlanks(std::string_view text);
