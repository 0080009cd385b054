#include "net/host_lookup.h"

#include <gtest/gtest.h>

using namespace kelvaro;

namespace {

std::string listText(const std::vector<ipAddress>& addresses) {
  std::string text;
  for (const auto& address : addresses) text += (text.empty() ? "" : " ") + ipText(address);
  return text;
}

std::vector<ipAddress> parseAll(std::initializer_list<std::string_view> texts) {
  std::vector<ipAddress> out;
  for (const auto text : texts) out.push_back(*parseIp(text));
  return out;
}

}  // namespace

TEST(ServerAddresses, OrdersIpv4FirstThenByValue) {
  EXPECT_EQ(listText(orderServerAddresses(parseAll({"2001:db8::1", "192.0.2.9", "::1", "192.0.2.4",
                                                    "10.0.0.1", "192.0.2.4", "::ffff:1.2.3.4"}))),
            "10.0.0.1 192.0.2.4 192.0.2.9 ::1 ::ffff:1.2.3.4 2001:db8::1");
}

TEST(ServerAddresses, UsesAnIpAddressAsItIs) {
  const auto got = serverAddresses("fe80::1%eth0", 53, std::chrono::seconds(1));
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(listText(*got), "fe80::1%eth0");
}

TEST(ServerAddresses, ResolvesThroughTheHostsFile) {
  const auto got = serverAddresses("localhost", 53, std::chrono::seconds(2));
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(ipText(got->front()), "127.0.0.1");
}

TEST(ServerAddresses, NamesTheServerWhenResolutionFails) {
  const auto got = serverAddresses("no-such-server.invalid", 5353, std::chrono::seconds(1));
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().text.starts_with(
      R"(dialing "no-such-server.invalid:5353": resolving hostname: lookup no-such-server.invalid: )"))
      << got.error().text;
}
