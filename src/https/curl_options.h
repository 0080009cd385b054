// Setting up a libcurl handle: options set one after another, and header or host lists grown; and
// the texts of libcurl failures, for the errors of every HTTPS exchange.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/quote.h"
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

// The CURLOPT_HTTP_VERSION of every HTTPS exchange: the ALPN offer is "h2", then "http/1.1", and a
// request goes as HTTP/2 when the server selects "h2", else as HTTP/1.1.
inline constexpr long httpVersionOffer = CURL_HTTP_VERSION_2TLS;

// How control characters in libcurl's message are written: as they are, or as visible escapes
// (for exchanges whose messages may repeat what a server or the environment supplied).
enum class controlCharacters { kept, escaped };

// The cause of a failed transfer: the handle's error buffer when libcurl wrote one, else the
// generic text of the code ("Couldn't connect to server"). A transfer that ran out of memory is
// no cause of this kind: its request fails as "out of memory" (transferOutOfMemory, tls_setup.h).
[[nodiscard]] inline std::string curlCause(CURLcode code, const char* errorBuffer,
                                           controlCharacters controls) {
  const bool buffered = errorBuffer != nullptr && *errorBuffer != '\0';
  const char* text = buffered ? errorBuffer : curl_easy_strerror(code);
  return controls == controlCharacters::escaped ? escapeControls(text) : text;
}

// A failure of a libcurl call that has no error buffer: "setting up TLS: Out of memory".
[[nodiscard]] inline Error curlError(std::string_view what, CURLcode code) {
  return {std::string(what) + ": " + curl_easy_strerror(code)};
}

}  // namespace kelvaro
