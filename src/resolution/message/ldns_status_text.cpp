#include "resolution/message/ldns_status_text.h"

#include <fmt/format.h>

#include <cctype>

std::string ldnsStatusText(ldns_status status) {
  const char* description = ldns_get_errorstr_by_id(status);
  if (description == nullptr || *description == '\0') {
    return fmt::format("dns: error {}", static_cast<int>(status));
  }
  std::string text = fmt::format("dns: {}", description);
  const auto first = std::string_view("dns: ").size();
  text[first] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[first])));
  return text;
}
