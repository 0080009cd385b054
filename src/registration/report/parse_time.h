// The registration date as the report prints it.
#pragma once

#include <string>
#include <string_view>

namespace kelvaro {

// Reads an RDAP event date and renders it in the local time zone (see localTimeText). Three forms
// are read: "2009-02-18T12:22:04Z" (hour of one or two digits, an optional fraction after "." or
// "," that is dropped, then "Z" at the end) as UTC; "2009-02-18T12:22:04-05:00" (two-digit hour,
// the same optional fraction, then an offset of hours 00 to 23 and minutes 00 to 59 that ends the
// text) as the instant it names; else the first 19 characters alone as "2009-02-18T12:22:04" in
// UTC (whatever follows them is not read). A text shorter than 19 characters that the first two
// forms do not read comes back unchanged, a longer one as its first 19 characters. Never fails.
[[nodiscard]] std::string parseTime(std::string_view text);

}  // namespace kelvaro
