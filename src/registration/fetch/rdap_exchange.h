// One RDAP exchange: a GET that follows redirects by the program's own policy, on one handle so
// that connections are reused, and reads the final response's body.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/body_buffer.h"
#include "base/error.h"
#include "https/connect_watch.h"
#include "https/tls_setup.h"
#include "registration/fetch/proxy_choice.h"

namespace kelvaro {

// Bodies larger than this (after gzip decoding) are refused.
inline constexpr std::size_t maxBodyBytes = std::size_t{32} * 1024 * 1024;

struct exchangeOptions {
  std::chrono::milliseconds overallLimit{0};  // every request and the body; 0 means none
  std::chrono::milliseconds connectLimit = defaultConnectLimit;      // until TCP stands
  std::chrono::milliseconds handshakeLimit = defaultHandshakeLimit;  // TLS after that
  bool verify = true;
  std::string userAgent;
  environmentLookup environment;         // where the proxy variables are read
  std::vector<std::string> pinnedHosts;  // "host:port:address" answers for name resolution
};

// The client's error for a request: "Get", the URL in double quotes, ": " and the cause. The URL
// must show a password as "***" already: requestUrl's and resolveLocation's do, and a text that no
// reader could read goes through withPasswordHidden first.
[[nodiscard]] Error requestError(std::string_view url, std::string_view cause);

// Sends a GET for url and follows 301, 302, 303, 307 and 308 responses that carry a Location, at
// most ten requests in all. As soon as the header of the response that is not followed has arrived,
// calls finalHeader with the URL of its request; then reads that response's body into body,
// decoded when its content coding is gzip (every member whole, up to a trailer that matches it),
// as it came in any other coding; fields that come after the body (a trailer) are ignored. The HTTP
// status is not judged. Fails with the client's error ("Get \"url\": cause") when no final header
// arrived, else with the cause that stopped the body, such as "gzip: unexpected end of the
// compressed stream". TLS is set up with the run's context.
[[nodiscard]] Result<void> fetchRdap(std::string_view url, const exchangeOptions& options,
                                     tlsContext& tls,
                                     const std::function<void(std::string_view)>& finalHeader,
                                     bodyBuffer& body);

}  // namespace kelvaro
