// The ALPN offer of the program's HTTPS exchanges, and the libcurl setting that makes it.
#pragma once

#include <curl/curl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kelvaro {

// "h2", then "http/1.1": a request goes as HTTP/2 when the server selects "h2", else as HTTP/1.1.
inline const std::vector<std::string> defaultAlpnOffer{"h2", "http/1.1"};

// The CURLOPT_HTTP_VERSION value that makes the offer: HTTP/2 over TLS with HTTP/1.1 beside it
// when the offer holds "h2", HTTP/1.1 alone otherwise.
[[nodiscard]] inline long httpVersionFor(const std::vector<std::string>& offer) {
  const bool http2 = std::find(offer.begin(), offer.end(), "h2") != offer.end();
  return static_cast<long>(http2 ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_1);
}

}  // namespace kelvaro
