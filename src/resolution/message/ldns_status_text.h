// The error text of an ldns status code, in the form the DNS message functions report it.
#pragma once

#include <string>

#include "resolution/message/ldns_handles.h"

namespace kelvaro {

// Returns "dns: " and the library's description of the status with its first letter in lower
// case, or "dns: error " and the code when the library has no description.
[[nodiscard]] std::string ldnsStatusText(ldns_status status);

}  // namespace kelvaro
