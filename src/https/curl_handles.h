// Owning handles for libcurl objects.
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
struct curlUrlDeleter {
  void operator()(CURLU* p) const noexcept { curl_url_cleanup(p); }
};
struct curlShareDeleter {
  void operator()(CURLSH* p) const noexcept { curl_share_cleanup(p); }
};
struct curlCharDeleter {
  void operator()(char* p) const noexcept { curl_free(p); }
};

using curlEasy = std::unique_ptr<CURL, curlEasyDeleter>;
using curlSlist = std::unique_ptr<curl_slist, curlSlistDeleter>;
using curlUrl = std::unique_ptr<CURLU, curlUrlDeleter>;
using curlShare = std::unique_ptr<CURLSH, curlShareDeleter>;
using curlChars = std::unique_ptr<char, curlCharDeleter>;

}  // namespace kelvaro
