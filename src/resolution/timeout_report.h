// The resolver client's one line to the user: an attempt that ran out of time.
#pragma once

#include <string>
#include <string_view>

// Returns "ERROR response received addr=<addr> proto=<proto> status=<status>", each value bare, or
// quoted when it is empty or holds a blank, "=", a double quote or an unprintable character.
[[nodiscard]] std::string timeoutReportLine(std::string_view addr, std::string_view proto,
                                            std::string_view status);

// Writes timeoutReportLine() through the report writer.
void reportTimeout(std::string_view addr, std::string_view proto, std::string_view status);
