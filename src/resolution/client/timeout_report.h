// The resolver client's one line to the user, written when an exchange attempt ends because a time
// limit ran out; the client facade writes it from the failure that a transport returns.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "resolution/client/exchange_failure.h"

namespace kelvaro {

// Returns "ERROR response received addr=... proto=... status=..." with each value bare, or in
// double quotes with backslash escapes when it is empty or holds a blank, "=", a double quote or a
// character that cannot be printed.
[[nodiscard]] std::string timeoutReportLine(std::string_view addr, std::string_view proto,
                                            const Error& status);

// Writes that line for the attempt through the report writer; addr names the server.
void reportTimeout(std::string_view addr, const timedOutAttempt& attempt);

}  // namespace kelvaro
