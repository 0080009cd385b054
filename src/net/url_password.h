// Passwords in the user information of what names a server (a resolver option, a proxy value, a
// URL): replaced by "***" or split off where the text is read, so that no text that travels on
// holds one and no finished message needs searching.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvaro {

// Where a password stands in a text as its writer may have meant it: after "scheme://", after "//"
// or from the start, the first ":" that comes before any "/", "?" or "#" begins it, and it runs to
// the last "@" of the whole text. A "/", "?", "#", ":" or "@" inside it is part of it, though URL
// rules would end the user information there: whoever writes one there means a password, and no
// piece of it may show. Nothing when no "@" follows that ":".
struct passwordSpan {
  std::size_t start = 0;  // the password's first byte
  std::size_t end = 0;    // the "@" that ends it
};
[[nodiscard]] std::optional<passwordSpan> passwordIn(std::string_view text);

// The text with its password (passwordIn) replaced by "***"; an empty one too, so that "u:@host"
// reads "u:***@host". The text as it is when it holds none.
[[nodiscard]] std::string withPasswordHidden(std::string_view text);

// A URL or proxy value with its credentials apart: for libcurl, which sends them through options
// of their own and so never writes them into a message.
struct urlCredentials {
  std::string url;                            // the value without its user information
  std::optional<std::string> user, password;  // percent-escapes decoded, as libcurl would
};

// Splits a URL as libcurl reads it; the url is libcurl's text of it when it had credentials, the
// value as it is otherwise. Fails like readUrl when libcurl cannot read it.
[[nodiscard]] Result<urlCredentials> splitCredentials(std::string_view value);

}  // namespace kelvaro
