// Owning handles for libcurl's transfer objects (those of its URL API are in net/url.cpp).
#pragma once

#include <curl/curl.h>

#include <memory>

namespace kelvaro {

struct curlEasyDeleter {
  void operator()(CURL* p) const noexcept { curl_easy_cleanup(p); }
};
struct curlSlistDeleter {
  void operator()(curl_slist* p) const noexcept { curl_slist_free_all(p); }
};
struct curlShareDeleter {
  void operator()(CURLSH* p) const noexcept { curl_share_cleanup(p); }
};

using curlEasy = std::unique_ptr<CURL, curlEasyDeleter>;
using curlSlist = std::unique_ptr<curl_slist, curlSlistDeleter>;
using curlShare = std::unique_ptr<CURLSH, curlShareDeleter>;

}  // namespace kelvaro
