/*
 * Turns an ldns status into the "dns: " error text, falling back to the numeric code when the
 * library gives no description.
 */
#include "resolution/message/ldns_status_text.h"

#include <fmt/format.h>

#include "base/ascii_text.h"

namespace kelvaro {

std::string ldnsStatusText(ldns_status status) {
  const char* description = ldns_get_errorstr_by_id(status);
  if (description == nullptr || *description == '\0') {
    return fmt::format("dns: error {}", static_cast<int>(status));
  }
  return "dns: " + lowerFirst(description);
}

}  // namespace kelvaro
