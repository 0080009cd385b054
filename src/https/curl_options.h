// Setting up a libcurl handle: options set one after another, and header or host lists grown.
#pragma once

#include <curl/curl.h>

#include "https/curl_handles.h"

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

// Appends a copy of the text to the list. Returns false when memory ran out; the list is then as
// it was.
[[nodiscard]] inline bool appendTo(curlSlist& list, const char* text) {
  curl_slist* grown = curl_slist_append(list.get(), text);
  if (grown == nullptr) return false;
  static_cast<void>(list.release());
  list.reset(grown);
  return true;
}
