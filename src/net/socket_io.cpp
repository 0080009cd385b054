/*
 * Opens and uses non-blocking sockets with time limits. dialFirst tries each address through
 * dialOne, which connects, waits for writability with waitUntil and reads the connect result from
 * SO_ERROR before naming the connection by its local and remote addresses. writeAll, readSome and
 * readFull retry a call that would block by polling until a steady-clock deadline, so a slow peer
 * ends with a timed-out ioError. socketHandle owns the descriptor, and closeConnection closes it
 * early and reports a close error.
 */
#include "net/socket_io.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "base/error.h"
#include "net/socket_address.h"

namespace kelvaro {

namespace {

constexpr std::string_view timeoutText = "i/o timeout";

// Every failure made here is marked as a network failure, with the text "<operation> <name>:
// <cause>".
ioError failure(std::string_view operation, std::string_view name, std::string_view cause,
                bool timedOut = false) {
  return {Error{fmt::format("{} {}: {}", operation, name, cause)}, true, timedOut};
}

// Waits until the socket is ready for the events or the deadline has passed. Returns false when the
// deadline passed first.
bool waitUntil(int fd, short events, deadline until) {
  while (true) {
    // Rounding up turns 0.4 ms left into a 1 ms poll; truncating would give 0 and end the wait
    // early.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, events, 0};
    // poll takes an int of milliseconds, so a longer wait is clamped and the loop polls again.
    const auto wait =
        static_cast<int>(std::min<std::int64_t>(left.count(), std::numeric_limits<int>::max()));
    const int ready = ::poll(&entry, 1, wait);
    if (ready > 0) return true;
    // An interrupted poll loops and recomputes the time left.
    if (ready < 0 && errno != EINTR) return true;  // the next call on the socket reports the error
  }
}

ioResult<connection> dialOne(protocol proto, const ipAddress& address, std::uint16_t port,
                             std::chrono::milliseconds timeout) {
  const auto remote = serverAddrText({address, port});
  const auto dialName = fmt::format("{} {}", protocolName(proto), remote);
  auto target = toSocketAddress(address, port);
  if (!target) return std::unexpected(failure("dial", dialName, target.error().text));
  const int type = proto == protocol::udp ? SOCK_DGRAM : SOCK_STREAM;
  socketHandle socket(::socket(target->storage.ss_family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket.fd < 0)
    return std::unexpected(failure("dial", dialName, "socket: " + errnoText(errno)));

  // The deadline starts before connect, so this dial stays within the time-out.
  const auto until = std::chrono::steady_clock::now() + timeout;
  if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&target->storage), target->length) !=
      0) {
    // A non-blocking connect that has not finished reports EINPROGRESS; its outcome comes later
    // through writability and SO_ERROR.
    if (errno != EINPROGRESS) return std::unexpected(failure("dial", dialName, errnoText(errno)));
    if (!waitUntil(socket.fd, POLLOUT, until))
      return std::unexpected(failure("dial", dialName, timeoutText, true));
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) return std::unexpected(failure("dial", dialName, errnoText(error)));
  }

  sockaddr_storage local{};
  socklen_t localLength = sizeof local;
  // Used as the local side of the name when getsockname fails.
  std::string localText = "?";
  if (::getsockname(socket.fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0) {
    localText = serverAddrText(fromSocketAddress(reinterpret_cast<const sockaddr*>(&local)));
  }
  return connection{std::move(socket), proto,
                    fmt::format("{} {}->{}", protocolName(proto), localText, remote)};
}

}  // namespace

socketHandle& socketHandle::operator=(socketHandle&& other) noexcept {
  // The guard keeps a self-move from closing the descriptor it keeps.
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    fd = other.fd;
    other.fd = -1;
  }
  return *this;
}

socketHandle::~socketHandle() {
  if (fd >= 0) ::close(fd);
}

std::string_view protocolName(protocol proto) { return proto == protocol::udp ? "udp" : "tcp"; }

ioResult<connection> dialFirst(protocol proto, const std::vector<ipAddress>& addresses,
                               std::uint16_t port, std::chrono::milliseconds timeout) {
  ioError failures{Error{""}};
  for (const auto& address : addresses) {
    auto conn = dialOne(proto, address, port, timeout);
    if (conn) return conn;
    // One line per failed attempt, starting from the empty text.
    if (!failures.error.text.empty()) failures.error.text += '\n';
    failures.error.text += conn.error().error.text;
    // Overwritten on each attempt, so it reports only the last one.
    failures.timedOut = conn.error().timedOut;
  }
  if (addresses.empty())
    failures.error.text = fmt::format("dial {}: no address to connect to", protocolName(proto));
  return std::unexpected(failures);
}

ioResult<void> writeAll(const connection& conn, std::span<const std::uint8_t> bytes,
                        deadline until) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE.
    const auto sent = ::send(conn.socket.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent >= 0) {
      // A partial send leaves the rest for the next pass.
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return std::unexpected(failure("write", conn.name, errnoText(errno)));
    if (!waitUntil(conn.socket.fd, POLLOUT, until))
      return std::unexpected(failure("write", conn.name, timeoutText, true));
  }
  return {};
}

ioResult<std::size_t> readSome(const connection& conn, std::span<std::uint8_t> buffer,
                               deadline until) {
  while (true) {
    const auto got = ::recv(conn.socket.fd, buffer.data(), buffer.size(), 0);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return std::unexpected(failure("read", conn.name, errnoText(errno)));
    if (!waitUntil(conn.socket.fd, POLLIN, until))
      return std::unexpected(failure("read", conn.name, timeoutText, true));
  }
}

ioResult<void> readFull(const connection& conn, std::span<std::uint8_t> buffer, deadline until) {
  while (!buffer.empty()) {
    auto got = readSome(conn, buffer, until);
    if (!got) return std::unexpected(got.error());
    // recv returning 0 here means the stream ended before the buffer filled.
    if (*got == 0) return std::unexpected(failure("read", conn.name, "end of stream"));
    buffer = buffer.subspan(*got);
  }
  return {};
}

Result<void> closeConnection(connection& conn) {
  const int fd = conn.socket.fd;
  // The descriptor is cleared before close, so the handle's destructor never closes it a second
  // time, even when close fails.
  conn.socket.fd = -1;
  if (fd < 0 || ::close(fd) == 0) return {};
  return fail(fmt::format("close {}: {}", conn.name, errnoText(errno)));
}

}  // namespace kelvaro
