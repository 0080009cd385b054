#include "https/connect_watch.h"

#include <fmt/format.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "https/curl_options.h"

namespace kelvaro {

namespace {

std::string secondsText(std::chrono::milliseconds limit) {
  return fmt::format("{} s", static_cast<double>(limit.count()) / 1000.0);
}

bool isConnected(curl_socket_t socket) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  return getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

// Called by libcurl for each socket it needs. No exception may cross libcurl's frames: running out
// of memory fails the connection and marks the watch, which makes the request fail as out of
// memory.
curl_socket_t openSocket(void* user, curlsocktype, curl_sockaddr* address) noexcept {
  auto& watch = *static_cast<connectWatch*>(user);
  const int made = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (made < 0) return CURL_SOCKET_BAD;
  try {
    watch.sockets.push_back(made);
  } catch (const std::bad_alloc&) {
    close(made);
    watch.outOfMemory = true;
    return CURL_SOCKET_BAD;
  }
  return made;
}

int closeSocket(void* user, curl_socket_t socket) noexcept {
  auto& watch = *static_cast<connectWatch*>(user);
  std::erase(watch.sockets, socket);
  return close(socket);
}

// Whether a limit of the request's connection phase has passed; exceeded then says which.
bool limitPassed(connectWatch& watch) {
  curl_off_t requestSent = 0;
  curl_easy_getinfo(watch.easy, CURLINFO_PRETRANSFER_TIME_T, &requestSent);
  if (requestSent > 0) return false;
  const auto now = connectWatch::clock::now();
  if (!watch.connectedAt && std::any_of(watch.sockets.begin(), watch.sockets.end(), isConnected)) {
    watch.connectedAt = now;
  }
  if (!watch.connectedAt && now - watch.requestStart > watch.connectLimit) {
    watch.exceeded = "connection attempt timed out after " + secondsText(watch.connectLimit);
    return true;
  }
  if (watch.connectedAt && watch.https && now - *watch.connectedAt > watch.handshakeLimit) {
    watch.exceeded = "TLS handshake timed out after " + secondsText(watch.handshakeLimit);
    return true;
  }
  return false;
}

// A non-zero answer cancels the transfer; running out of memory cancels it too, as in openSocket.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  auto& watch = *static_cast<connectWatch*>(user);
  try {
    return limitPassed(watch) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    watch.outOfMemory = true;
    return 1;
  }
}

}  // namespace

Result<void> attachConnectWatch(CURL* easy, connectWatch& watch) {
  watch.easy = easy;
  curlOptions options{easy};
  options.set(CURLOPT_OPENSOCKETFUNCTION, openSocket);
  options.set(CURLOPT_OPENSOCKETDATA, &watch);
  options.set(CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
  options.set(CURLOPT_CLOSESOCKETDATA, &watch);
  options.set(CURLOPT_XFERINFOFUNCTION, onProgress);
  options.set(CURLOPT_XFERINFODATA, &watch);
  options.set(CURLOPT_NOPROGRESS, 0L);
  if (options.code != CURLE_OK) {
    return std::unexpected(curlError("setting up connection limits", options.code));
  }
  return {};
}

void startRequest(connectWatch& watch, bool https) {
  watch.requestStart = connectWatch::clock::now();
  watch.connectedAt.reset();
  watch.https = https;
  watch.exceeded.reset();
  watch.outOfMemory = false;
}

}  // namespace kelvaro
