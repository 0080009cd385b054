// The registration report: the network's lines, its registration date and its entities.
#pragma once

#include <string>
#include <vector>

#include "registration/record/whois_record.h"

namespace kelvaro {

// The report's messages in order, each ending in a line end: an empty line, the handle, name,
// type and country lines of the fields that are not empty, the first "registration" event's date,
// then each entity's number, handle, full names and organisations. Control characters in texts
// that came from the server are written as visible escapes. Never fails.
[[nodiscard]] std::vector<std::string> whoisReportLines(const whoisRecord& record);

// Writes the same messages through the report writer, each as soon as it is made.
void printWhoisReport(const whoisRecord& record);

}  // namespace kelvaro
