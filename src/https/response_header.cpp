#include "https/response_header.h"

#include <charconv>

#include "base/ascii_text.h"

std::optional<long> statusOf(std::string_view line) {
  if (!line.starts_with("HTTP/")) return std::nullopt;
  long status = 0;
  if (const auto blank = line.find(' '); blank != std::string_view::npos) {
    std::from_chars(line.data() + blank + 1, line.data() + line.size(), status);
  }
  return status;
}

bool endsHeader(std::string_view line) { return trimBlanks(line).empty(); }

std::optional<std::string_view> fieldValue(std::string_view line, std::string_view name) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || !equalIgnoringCase(line.substr(0, colon), name)) {
    return std::nullopt;
  }
  return trimBlanks(line.substr(colon + 1));
}

bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
