// The proxy for one RDAP request, chosen from the environment: HTTPS_PROXY (else https_proxy)
// for https URLs, HTTP_PROXY (else http_proxy) for http URLs, with NO_PROXY (else no_proxy),
// localhost and loopback addresses reached directly.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "net/url_password.h"

namespace kelvaro {

// Looks up one environment variable; nothing when it is unset.
using environmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
[[nodiscard]] environmentLookup processEnvironment();

// The proxy of a request: its URL without user information, and the user name and password
// apart (splitCredentials); an empty url to connect directly.
using proxyChoice = urlCredentials;

// Returns the proxy for a request to url ("http://" put in front of a value without a scheme),
// split from its credentials where it is read, or an empty url to connect directly. An empty
// variable counts as unset. NO_PROXY is a comma list of "*", addresses and CIDR blocks, and domains
// (which match themselves and their subdomains; a leading "." or "*." matches subdomains only),
// each optionally with ":port". Fails when REQUEST_METHOD is set (a CGI program) and an HTTP proxy
// is named for a plain http URL, since the HTTP_PROXY value may then come from a request header;
// fails with "unsupported proxy syntax in \"<value>\": ..." (its password hidden) when the value is
// no URL.
[[nodiscard]] Result<proxyChoice> chooseProxy(std::string_view url,
                                              const environmentLookup& environment);

}  // namespace kelvaro
