// Limits on the connection phase of each request of an exchange: the time until a TCP connection
// stands, and the time the TLS handshake (with a proxy tunnel before it) may take after that. Once
// a request is on its way, neither applies; a reused connection has no connection phase.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace kelvaro {

// The limits of the connection phase when the caller sets none of its own.
inline constexpr std::chrono::milliseconds defaultConnectLimit{30000};
inline constexpr std::chrono::milliseconds defaultHandshakeLimit{10000};

struct connectWatch {
  using clock = std::chrono::steady_clock;

  CURL* easy = nullptr;
  std::chrono::milliseconds connectLimit = defaultConnectLimit;
  std::chrono::milliseconds handshakeLimit = defaultHandshakeLimit;
  std::vector<curl_socket_t> sockets;  // the sockets the handle opened and has not closed
  clock::time_point requestStart;
  std::optional<clock::time_point> connectedAt;
  bool https = false;
  std::optional<std::string> exceeded;  // set when a limit passed and the request was cancelled
  bool outOfMemory = false;             // a callback ran out of memory and failed the request
};

// Makes the handle open its sockets through the watch and consult it while it transfers. The
// watch must outlive the handle's transfers and stay where it is. When a callback runs out of
// memory, the socket it opened is closed again, the request fails in libcurl's terms (no socket, or
// cancelled) and outOfMemory is set.
[[nodiscard]] Result<void> attachConnectWatch(CURL* easy, connectWatch& watch);

// Starts the clock for the next request and forgets how the last one ended.
void startRequest(connectWatch& watch, bool https);

}  // namespace kelvaro
