// Texts of libcurl failures, for the errors of every HTTPS exchange.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvaro {

// How control characters in libcurl's message are written: as they are, or as visible escapes
// (for exchanges whose messages may repeat what a server or the environment supplied).
enum class controlCharacters { kept, escaped };

// The cause of a failed transfer: the handle's error buffer when libcurl wrote one, else the
// generic text of the code ("Couldn't connect to server").
[[nodiscard]] std::string curlCause(CURLcode code, const char* errorBuffer,
                                    controlCharacters controls);

// A failure of a libcurl call that has no error buffer: "setting up TLS: Out of memory".
[[nodiscard]] Error curlError(std::string_view what, CURLcode code);

}  // namespace kelvaro
