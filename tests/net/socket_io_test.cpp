#include "net/socket_io.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kelvaro;

namespace {

// A TCP listener on ::1 with an ephemeral port; the same port on 127.0.0.1 is normally free.
struct ipv6Listener {
  socketHandle socket;
  std::uint16_t port = 0;
};

ipv6Listener listenOnIpv6Loopback() {
  ipv6Listener listener{socketHandle(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0)), 0};
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  socklen_t length = sizeof address;
  if (::bind(listener.socket.fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener.socket.fd, 4) != 0 ||
      ::getsockname(listener.socket.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return {};
  }
  listener.port = ntohs(address.sin6_port);
  return listener;
}

}  // namespace

TEST(DialFirst, MovesOnToTheNextAddress) {
  const auto listener = listenOnIpv6Loopback();
  ASSERT_NE(listener.port, 0);
  const auto conn = dialFirst(protocol::tcp, {*parseIp("127.0.0.1"), *parseIp("::1")},
                              listener.port, std::chrono::seconds(1));
  ASSERT_TRUE(conn) << conn.error().error.text;
  EXPECT_TRUE(conn->name.ends_with("->[::1]:" + std::to_string(listener.port))) << conn->name;
  EXPECT_TRUE(conn->name.starts_with("tcp [::1]:")) << conn->name;
}

TEST(DialFirst, ListsEveryFailureOneALine) {
  std::uint16_t port = 0;
  {
    const auto listener = listenOnIpv6Loopback();  // closed again: nothing listens on the port
    port = listener.port;
  }
  ASSERT_NE(port, 0);
  const auto conn = dialFirst(protocol::tcp, {*parseIp("127.0.0.1"), *parseIp("::1")}, port,
                              std::chrono::seconds(1));
  ASSERT_FALSE(conn);
  const auto p = std::to_string(port);
  EXPECT_EQ(conn.error().error.text, "dial tcp 127.0.0.1:" + p +
                                         ": connection refused\ndial tcp [::1]:" + p +
                                         ": connection refused");
  EXPECT_FALSE(conn.error().timedOut);
}
