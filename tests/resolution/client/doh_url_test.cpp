/*
 * Checks that the DoH request URL keeps scheme, user info, host and path, adds port 443, and swaps
 * any query or fragment for one dns parameter carrying the wire bytes.
 */
#include "resolution/client/doh_url.h"

#include <gtest/gtest.h>

#include <vector>

TEST(DohUrl, CarriesOnlyTheDnsParameter) {
  const std::vector<std::uint8_t> wire = {0x00, 0x00, 0x01, 0x00, 0xfb, 0xff};
  struct {
    std::string_view resolver, want;
  } const cases[] = {
      {"https://dns.resolver.test/dns-query",
       "https://dns.resolver.test:443/dns-query?dns=AAABAPv_"},
      {"https://alice@dns.resolver.test/dns-query?name=x#f",
       "https://alice@dns.resolver.test:443/dns-query?dns=AAABAPv_"},
      {"https://[2001:db8::53]/q", "https://[2001:db8::53]:443/q?dns=AAABAPv_"},
      {"https://dns.resolver.test?x/dns-query", "https://dns.resolver.test:443?dns=AAABAPv_"},
  };
  // In the last case the ? directly follows the host, so the path is empty and everything after it
  // is query, which the dns parameter replaces.
  for (const auto& c : cases) {
    const auto client = createUpstream(c.resolver, {});
    ASSERT_TRUE(client) << c.resolver;
    EXPECT_EQ(dohRequestUrl(std::get<dohServer>(client->kind), wire), c.want) << c.resolver;
  }
}
