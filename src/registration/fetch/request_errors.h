// The texts of failed RDAP requests.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

// The URL with the password of its user information, if any, shown as "***".
[[nodiscard]] std::string hidePassword(std::string_view url);

// The client's error for a request: "Get", the URL in double quotes (password hidden), ": " and
// the cause.
[[nodiscard]] Error requestError(std::string_view url, std::string_view cause);
