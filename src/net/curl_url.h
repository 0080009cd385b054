// Owning handles for libcurl's URL API: a parsed URL and a text that libcurl allocated.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace kelvaro {

struct curlUrlDeleter {
  void operator()(CURLU* p) const noexcept { curl_url_cleanup(p); }
};
struct curlCharDeleter {
  void operator()(char* p) const noexcept { curl_free(p); }
};

using curlUrl = std::unique_ptr<CURLU, curlUrlDeleter>;
using curlChars = std::unique_ptr<char, curlCharDeleter>;

}  // namespace kelvaro
