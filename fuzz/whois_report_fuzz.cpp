// Any bytes as an RDAP response body, decoded and its report printed into memory rather than to
// standard error. Printing is linear in the decoded body, however deep or wide its vCard values:
// run with a time limit per input (fuzz/whois_report.options), so that an input that prints slowly
// is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "registration/record/whois_decode.h"
#include "registration/report/whois_report.h"

using namespace kelvaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto record = decodeWhois(body);
  if (!record) return 0;
  (void)whoisReportLines(*record);
  return 0;
}
