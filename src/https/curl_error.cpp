/*
 * Builds the texts of libcurl failures, preferring what a transfer wrote into its error buffer.
 */
#include "https/curl_error.h"

#include "base/quote.h"

namespace kelvaro {

std::string curlCause(CURLcode code, const char* errorBuffer, controlCharacters controls) {
  // An empty buffer means libcurl wrote nothing there, so the code's generic text is used.
  const char* text =
      errorBuffer != nullptr && *errorBuffer != '\0' ? errorBuffer : curl_easy_strerror(code);
  return controls == controlCharacters::escaped ? escapeControls(text) : std::string(text);
}

Error curlError(std::string_view what, CURLcode code) {
  return {std::string(what) + ": " + curl_easy_strerror(code)};
}

}  // namespace kelvaro
