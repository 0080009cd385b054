// The redirect policy of the RDAP request: which responses are followed, where to, and what the
// next request says about the previous one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvaro {

// How many requests one exchange may send, the first one included.
inline constexpr int maxRequests = 10;

// The text form of an absolute URL as requests use it, with the password of its user information
// shown as "***" (no request sends credentials). Fails with the URL parser's message.
[[nodiscard]] Result<std::string> requestUrl(std::string_view url);

// The URL as it goes to the server: without user name and password, so that no request carries
// credentials, whatever its URL holds. A URL that does not parse is returned as it is.
[[nodiscard]] std::string withoutUserInfo(std::string_view url);

// The URL that a Location value points to, resolved against the URL of the request that got it,
// in the form of requestUrl. Fails with "failed to parse Location header \"http://[::1\": Bad IPv6
// address" (the value quoted with its password hidden, then the URL reader's message, such as
// invalid percent-escape \"%zz\") when the value is no URL reference.
[[nodiscard]] Result<std::string> resolveLocation(std::string_view base, std::string_view location);

// The Referer of a request that follows a redirect from previous to next: the previous URL
// without user information and fragment, or nothing when an https URL leads to a plain http one.
[[nodiscard]] std::optional<std::string> refererFor(std::string_view previous,
                                                    std::string_view next);

}  // namespace kelvaro
