// Any bytes as an RDAP response body: decoding in one piece and in pieces, then the report.
// The report goes to standard error: run with -close_fd_mask=2.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "registration/record/whois_decode.h"
#include "registration/report/whois_report.h"

using namespace kelvaro;

// The first byte sets the size of the pieces the rest is cut into; the body must decode the same
// way whole and cut.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = data[0] % 16 + 1;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; at < body.size(); at += step) pieces.push_back(body.substr(at, step));

  const auto whole = decodeWhois(body);
  const auto cut = decodeWhois(pieces);
  if (whole.has_value() != cut.has_value()) std::abort();
  if (!whole) {
    if (whole.error().text != cut.error().text) std::abort();
    return 0;
  }
  // Kept values are compact JSON texts and lists are packed the same way, so equal records
  // compare equal.
  if (*whole != *cut) std::abort();
  printWhoisReport(*whole);
  return 0;
}
