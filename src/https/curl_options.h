// Setting up a libcurl handle: options set one after another, and header or host lists grown.
#pragma once

#include <curl/curl.h>

#include "base/error.h"
#include "https/curl_handles.h"

namespace kelvaro {

// Sets options on a handle in turn. After the first failure the rest are skipped, and code keeps
// that failure.
struct curlOptions {
  CURL* handle;
  CURLcode code = CURLE_OK;

  template <typename Value>
  void set(CURLoption option, Value value) {
    if (code == CURLE_OK) code = curl_easy_setopt(handle, option, value);
  }
};

// Appends a copy of the text to the list. Fails with "out of memory"; the list is then as it was.
[[nodiscard]] inline Result<void> appendTo(curlSlist& list, const char* text) {
  curl_slist* grown = curl_slist_append(list.get(), text);
  if (grown == nullptr) return fail("out of memory");
  // The old head is now the list's second entry, owned through the new head.
  static_cast<void>(list.release());
  list.reset(grown);
  return {};
}

}  // namespace kelvaro
