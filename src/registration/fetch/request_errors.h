// The texts of failed RDAP requests.
#pragma once

#include <string_view>

#include "base/error.h"

namespace kelvaro {

// The client's error for a request: "Get", the URL in double quotes (its password shown as "***"),
// ": " and the cause.
[[nodiscard]] Error requestError(std::string_view url, std::string_view cause);

}  // namespace kelvaro
