// The lines of an HTTP response header as libcurl hands them over, one at a time and with their
// line ends: the status line of each response, fields, and the blank line that ends the block.
#pragma once

#include <optional>
#include <string_view>

// The status of a status line ("HTTP/1.1 302 Found", "HTTP/2 200"), 0 when it holds no number;
// nothing for a line that is no status line.
[[nodiscard]] std::optional<long> statusOf(std::string_view line);

// True for the blank line that ends a header block.
[[nodiscard]] bool endsHeader(std::string_view line);

// The value of the field, without blanks around it, when the line holds the field of that name
// (letter case aside); nothing otherwise.
[[nodiscard]] std::optional<std::string_view> fieldValue(std::string_view line,
                                                         std::string_view name);

// True for the statuses that redirect when they carry a Location: 301, 302, 303, 307 and 308.
[[nodiscard]] bool isRedirectStatus(long status);
