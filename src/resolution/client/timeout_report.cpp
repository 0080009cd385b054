/*
 * Builds the single line written when a resolver exchange times out, from the server's name, the
 * protocol and the error text, and hands it to the report writer.
 */
#include "resolution/client/timeout_report.h"

#include <fmt/format.h>

#include "base/quote.h"
#include "report.h"

namespace kelvaro {

namespace {

// A value that needs no quoting stays bare, so a protocol like udp appears as proto=udp.
std::string field(std::string_view value) {
  return needsQuoting(value) ? kelvaro::quoted(value) : std::string(value);
}

}  // namespace

std::string timeoutReportLine(std::string_view addr, std::string_view proto, const Error& status) {
  return fmt::format("ERROR response received addr={} proto={} status={}", field(addr),
                     field(proto), field(status.text));
}

void reportTimeout(std::string_view addr, const timedOutAttempt& attempt) {
  report::message(timeoutReportLine(addr, attempt.proto, attempt.status));
}

}  // namespace kelvaro
