// The proxy for one RDAP request, chosen from the environment: HTTPS_PROXY (else https_proxy)
// for https URLs, HTTP_PROXY (else http_proxy) for http URLs, with NO_PROXY (else no_proxy),
// localhost and loopback addresses reached directly.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvaro {

// Looks up one environment variable; nothing when it is unset.
using environmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
[[nodiscard]] environmentLookup processEnvironment();

// Returns the proxy URL for a request to url ("http://" put in front of a value without a
// scheme), or "" to connect directly. An empty variable counts as unset. NO_PROXY is a comma list
// of "*", addresses and CIDR blocks, and domains (which match themselves and their subdomains;
// a leading "." or "*." matches subdomains only), each optionally with ":port". Fails when
// REQUEST_METHOD is set (a CGI program) and an HTTP proxy is named for a plain http URL, since
// the HTTP_PROXY value may then come from a request header.
[[nodiscard]] Result<std::string> chooseProxy(std::string_view url,
                                              const environmentLookup& environment);

}  // namespace kelvaro
