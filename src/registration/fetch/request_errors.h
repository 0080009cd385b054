// The texts of failed RDAP requests.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvaro {

// The URL with the password of its user information, if any, shown as "***".
[[nodiscard]] std::string hidePassword(std::string_view url);

// The message with the password of the proxy URL shown as "***" wherever the message repeats the
// URL, even when the message ends inside the password: libcurl quotes a proxy value that it cannot
// use ("Unsupported proxy syntax in 'http://user:***@192.0.2.1:99999': ..."). The password is
// taken generously, from the first ":" after the scheme to the last "@", so that a value which
// does not parse as a URL still keeps it hidden.
[[nodiscard]] std::string hideProxyPassword(std::string_view message, std::string_view proxy);

// The client's error for a request: "Get", the URL in double quotes (password hidden), ": " and
// the cause.
[[nodiscard]] Error requestError(std::string_view url, std::string_view cause);

}  // namespace kelvaro
