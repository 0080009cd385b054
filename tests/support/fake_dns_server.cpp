/*
 * Runs a DNS server on loopback for tests: a UDP and a TCP socket on one port, served by a worker
 * thread that start creates and stop joins. The worker polls both sockets and hands each query to
 * the server's udp or tcp callback, counting the query first. It then sends back whatever the
 * callback returns. answerTo builds A-record replies in a chosen shape, framed adds the TCP length
 * prefix, and unusedUdpPort finds a port with nothing bound. The worker stops serving after sixty
 * seconds even when stop is never called.
 */
#include "support/fake_dns_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace testSupport {

namespace {

constexpr auto lifetime = std::chrono::seconds(60);

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  // Port 0 lets the kernel choose a free port; the address is always 127.0.0.1.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Reads exactly size bytes from a blocking socket with a receive time-out; false on failure.
bool readExactly(int fd, std::uint8_t* out, std::size_t size) {
  while (size > 0) {
    // A receive time-out, an error or a closed connection makes recv return 0 or less, which ends
    // the read.
    const auto got = ::recv(fd, out, size, 0);
    if (got <= 0) return false;
    out += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

void serveTcp(fakeDnsServer& server) {
  const int conn = ::accept(server.tcpSocket, nullptr, nullptr);
  if (conn < 0) return;
  // Five seconds bound each receive, so a client that sends part of a query cannot hold the single
  // worker thread, which also serves UDP, for long.
  timeval limit{5, 0};
  ::setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::uint8_t prefix[2];
  if (readExactly(conn, prefix, 2)) {
    // Two-byte big-endian length: a prefix of 0x00 0x1d gives a 29-byte query.
    wireBytes query((std::size_t{prefix[0]} << 8) | prefix[1]);
    if (readExactly(conn, query.data(), query.size())) {
      ++server.tcpQueries;
      // A callback that returns nothing closes the connection without a reply.
      if (auto reply = server.tcp(query)) {
        (void)::send(conn, reply->data(), reply->size(), MSG_NOSIGNAL);
        // Hold the connection until the client has read and closed it.
        pollfd entry{conn, POLLIN, 0};
        (void)::poll(&entry, 1, 5000);
      }
    }
  }
  ::close(conn);
}

void serveUdp(fakeDnsServer& server) {
  // Sized for the largest UDP payload so no query is cut short, then shrunk to the received
  // length.
  wireBytes query(65535);
  sockaddr_in from{};
  socklen_t length = sizeof from;
  const auto got = ::recvfrom(server.udpSocket, query.data(), query.size(), 0,
                              reinterpret_cast<sockaddr*>(&from), &length);
  if (got < 0) return;
  query.resize(static_cast<std::size_t>(got));
  ++server.udpQueries;
  // The callback may return any number of datagrams, none included, and each goes back to the
  // query's sender.
  for (const auto& datagram : server.udp(query)) {
    (void)::sendto(server.udpSocket, datagram.data(), datagram.size(), 0,
                   reinterpret_cast<sockaddr*>(&from), length);
  }
}

}  // namespace

void fakeDnsServer::start() {
  // The UDP socket takes an ephemeral port and TCP is then bound to the same number. When any step
  // fails, for example because that TCP port is taken, both sockets are closed and another port is
  // tried, up to 20 times.
  for (int tries = 0; tries < 20 && port == 0; ++tries) {
    udpSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    tcpSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto address = loopback(0);
    socklen_t length = sizeof address;
    if (::bind(udpSocket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(udpSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        ::bind(tcpSocket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::listen(tcpSocket, 4) == 0) {
      port = ntohs(address.sin_port);
      break;
    }
    ::close(udpSocket);
    ::close(tcpSocket);
    udpSocket = tcpSocket = -1;
  }
  // With no port after 20 tries, no worker starts and port stays 0.
  if (port == 0) return;
  worker = std::thread([this] {
    const auto until = std::chrono::steady_clock::now() + lifetime;
    while (!stopping && std::chrono::steady_clock::now() < until) {
      pollfd entries[2] = {{udpSocket, POLLIN, 0}, {tcpSocket, POLLIN, 0}};
      // The 50 ms time-out lets the loop see stopping and the lifetime limit soon after either
      // changes.
      if (::poll(entries, 2, 50) <= 0) continue;
      if (entries[0].revents & POLLIN) serveUdp(*this);
      if (entries[1].revents & POLLIN) serveTcp(*this);
    }
  });
}

void fakeDnsServer::stop() {
  stopping = true;
  // The sockets are closed only after the worker has joined, so the worker never polls a closed
  // descriptor.
  if (worker.joinable()) worker.join();
  if (udpSocket >= 0) ::close(udpSocket);
  if (tcpSocket >= 0) ::close(tcpSocket);
  udpSocket = tcpSocket = -1;
}

fakeDnsServer::~fakeDnsServer() { stop(); }

// Binds an ephemeral UDP port and closes it again, returning a port that was free at that moment,
// or 0 when binding fails.
std::uint16_t unusedUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  auto address = loopback(0);
  socklen_t length = sizeof address;
  std::uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

wireBytes answerTo(const wireBytes& query, const answerShape& shape) {
  // The reply ID is the query's plus idDelta, wrapping in 16 bits: query ID 0xffff with idDelta 1
  // gives 0x0000.
  const auto id = static_cast<std::uint16_t>(((query[0] << 8) | query[1]) + shape.idDelta);
  const auto count = static_cast<std::uint16_t>(shape.records);
  wireBytes out{static_cast<std::uint8_t>(id >> 8),
                static_cast<std::uint8_t>(id),
                static_cast<std::uint8_t>(shape.flags >> 8),
                static_cast<std::uint8_t>(shape.flags),
                0,
                1,
                static_cast<std::uint8_t>(count >> 8),
                static_cast<std::uint8_t>(count),
                0,
                0,
                0,
                0};
  // Without a question in the shape, everything after the query's 12-byte header is copied as the
  // question section.
  const wireBytes question =
      shape.question ? *shape.question : wireBytes(query.begin() + 12, query.end());
  out.insert(out.end(), question.begin(), question.end());
  // shape.records sets both the answer count in the header and the number of records written, each
  // with the address 192.0.2.lastOctet.
  for (int i = 0; i < shape.records; ++i) {
    // Name pointer to the question, type A, class IN, TTL 60, four bytes of address.
    const wireBytes record{0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 192, 0, 2, shape.lastOctet};
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}

// The TCP length prefix, high byte first; only the low 16 bits of the size are kept.
wireBytes framed(const wireBytes& message) {
  wireBytes out{static_cast<std::uint8_t>(message.size() >> 8),
                static_cast<std::uint8_t>(message.size())};
  out.insert(out.end(), message.begin(), message.end());
  return out;
}

}  // namespace testSupport
