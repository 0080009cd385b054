#include "resolution/timeout_report.h"

#include "quote.h"
#include "report.h"

namespace {

std::string field(std::string_view key, std::string_view value) {
  return " " + std::string(key) + "=" + (needsQuoting(value) ? quoted(value) : std::string(value));
}

}  // namespace

std::string timeoutReportLine(std::string_view addr, std::string_view proto,
                              std::string_view status) {
  return "ERROR response received" + field("addr", addr) + field("proto", proto) +
         field("status", status);
}

void reportTimeout(std::string_view addr, std::string_view proto, std::string_view status) {
  report::message(timeoutReportLine(addr, proto, status));
}
