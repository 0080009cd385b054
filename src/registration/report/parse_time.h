// The registration date as the report prints it.
#pragma once

#include <string>
#include <string_view>

// Reads an RDAP event date and renders it in the local time zone (see localTimeText). Two forms
// are read, both as UTC: "2009-02-18T12:22:04Z" (hour of one or two digits, an optional fraction
// after "." or "," that is dropped, then "Z" at the end), else the first 19 characters alone as
// "2009-02-18T12:22:04" (any zone offset behind them is not applied). A text shorter than 19
// characters that the first form does not read comes back unchanged, a longer one as its first 19
// characters. Never fails.
[[nodiscard]] std::string parseTime(std::string_view text);
