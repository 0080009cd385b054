// Sockets for one DNS exchange: connecting with a time limit, then writing and reading until a
// deadline. Every socket is non-blocking and closed by its owner on every way out.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "net/ip_address.h"

namespace kelvaro {

// Owns one file descriptor and closes it when it goes out of scope.
struct socketHandle {
  int fd = -1;

  socketHandle() = default;
  explicit socketHandle(int descriptor) : fd(descriptor) {}
  socketHandle(socketHandle&& other) noexcept : fd(other.fd) { other.fd = -1; }
  socketHandle& operator=(socketHandle&& other) noexcept;
  socketHandle(const socketHandle&) = delete;
  socketHandle& operator=(const socketHandle&) = delete;
  ~socketHandle();
};

enum class protocol { udp, tcp };

// Returns "udp" or "tcp".
[[nodiscard]] std::string_view protocolName(protocol proto);

// A failed exchange over the network. network tells a failure of the network (a time-out, a
// refused or unreachable peer, a socket error, an end of stream) from one of the bytes that came
// back, which the functions here never report; timedOut tells that a time limit ran out.
struct ioError {
  Error error;
  bool network = true;
  bool timedOut = false;
};

template <typename T>
using ioResult = std::expected<T, ioError>;

using deadline = std::chrono::steady_clock::time_point;

// A connected socket and the name that its errors carry: "udp 127.0.0.1:40000->127.0.0.1:53".
struct connection {
  socketHandle socket;
  protocol proto = protocol::udp;
  std::string name;
};

// Connects to the addresses in order, each attempt limited by the time-out, and returns the first
// connection that opens (a UDP socket opens without any traffic). Fails with the failure text of
// each attempt, one a line ("dial tcp 127.0.0.1:53: connection refused"); timedOut tells that the
// last attempt ran out of time.
[[nodiscard]] ioResult<connection> dialFirst(protocol proto,
                                             const std::vector<ipAddress>& addresses,
                                             std::uint16_t port, std::chrono::milliseconds timeout);

// Writes all bytes (one datagram for UDP) before the deadline.
[[nodiscard]] ioResult<void> writeAll(const connection& conn, std::span<const std::uint8_t> bytes,
                                      deadline until);

// Waits until the deadline for bytes and reads what has come, up to the buffer's size; for UDP one
// datagram, whose bytes beyond the buffer are lost. Returns the count: 0 is an empty datagram, or
// the end of the stream for TCP.
[[nodiscard]] ioResult<std::size_t> readSome(const connection& conn, std::span<std::uint8_t> buffer,
                                             deadline until);

// Reads exactly the buffer's size from a stream before the deadline; an end of stream before that
// fails.
[[nodiscard]] ioResult<void> readFull(const connection& conn, std::span<std::uint8_t> buffer,
                                      deadline until);

// Closes the connection's socket now. Fails with "close <connection name>: <cause>".
[[nodiscard]] Result<void> closeConnection(connection& conn);

}  // namespace kelvaro
