// Quoting of texts for messages: double-quoted texts with backslash escapes, single-quoted
// characters, and the escaping of control characters in texts that came from a server.
#pragma once

#include <string>
#include <string_view>

namespace kelvaro {

// Returns the text in double quotes. Backslash and double quote are escaped, \a \b \f \n \r \t \v
// use their short escapes, other non-printable characters and bytes that are not valid UTF-8
// become \xNN, \uNNNN or \UNNNNNNNN. Printable Unicode characters stay as they are. Never fails.
[[nodiscard]] std::string quoted(std::string_view text);

// Returns one character (the first UTF-8 sequence of the text, or its first byte when that is not
// valid UTF-8) in single quotes, escaped like quoted() but with the apostrophe escaped instead of
// the double quote.
[[nodiscard]] std::string quotedChar(std::string_view character);

// Returns the text with every control character (U+0000 to U+001F, U+007F, U+0080 to U+009F) and
// every bidirectional embedding, override and isolate (U+202A to U+202E, U+2066 to U+2069) written
// as a visible escape (\n, \t, \x1b, \u0085, \u202e ...), and every byte from 0x80 to 0x9F that
// is no part of a valid UTF-8 sequence as \xNN; every other byte stays as it is.
[[nodiscard]] std::string escapeControls(std::string_view text);

// True when the text needs quoting as a key=value field: it is empty or holds a blank, "=", a
// double quote, a control character or a character that cannot be printed.
[[nodiscard]] bool needsQuoting(std::string_view text);

}  // namespace kelvaro
