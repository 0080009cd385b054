/*
 * Tests how a DNS-over-HTTPS resolver URL is split into user info, host, port, path and server
 * URL. It also tests how a request URL carrying a packed query is built from that split, and the
 * unpadded URL-safe base64 that the request URL uses. The cases passed to base64Url leave zero,
 * one or two padding characters off.
 */
#include "resolution/doh_target.h"

#include <gtest/gtest.h>

#include <vector>

TEST(DohTarget, SplitsTheResolverUrl) {
  struct {
    std::string_view url;
    std::string userInfo, host, path, serverUrl;
  } const cases[] = {
      {"https://dns.resolver.test/dns-query", "", "dns.resolver.test", "/dns-query",
       "https://dns.resolver.test:443/dns-query"},
      {"https://dns.resolver.test/dns-query?name=x#top", "", "dns.resolver.test", "/dns-query",
       "https://dns.resolver.test:443/dns-query?name=x#top"},
      {"https://alice@dns.resolver.test/q", "alice", "dns.resolver.test", "/q",
       "https://alice@dns.resolver.test:443/q"},
      {"https://192.0.2.53/", "", "192.0.2.53", "/", "https://192.0.2.53:443/"},
      {"https://dns.resolver.test?x/dns-query", "", "dns.resolver.test", "",
       "https://dns.resolver.test:443?x/dns-query"},
      {"https://[2001:db8::53]/dns-query", "", "[2001:db8::53]", "/dns-query",
       "https://[2001:db8::53]:443/dns-query"},
      {"https://dns.resolver.test:443/dns-query", "", "dns.resolver.test", "/dns-query",
       "https://dns.resolver.test:443/dns-query"},
      {"https:///dns-query", "", "", "/dns-query", "https://:443/dns-query"},
  };
  // Every case expects port 443, whether or not a port is written. The server URL gets ":443"
  // after the host, and query and fragment stay in the server URL but not in the path. A "?"
  // before any "/" leaves the path empty.
  for (const auto& c : cases) {
    const auto target = dohTargetFrom(c.url);
    EXPECT_EQ(target.userInfo, c.userInfo) << c.url;
    EXPECT_EQ(target.host, c.host) << c.url;
    EXPECT_EQ(target.port, 443) << c.url;
    EXPECT_EQ(target.path, c.path) << c.url;
    EXPECT_EQ(target.serverUrl, c.serverUrl) << c.url;
  }
}

// The resolver URL's own query "name=x" and fragment are dropped from the request, but the user
// info is kept; the packed query follows "dns=" as the only parameter.
TEST(DohTarget, RequestUrlCarriesOnlyTheDnsParameter) {
  const std::vector<std::uint8_t> wire = {0x00, 0x00, 0x01, 0x00, 0xfb, 0xff};
  EXPECT_EQ(
      dohRequestUrl(dohTargetFrom("https://alice@dns.resolver.test/dns-query?name=x#f"), wire),
      "https://alice@dns.resolver.test:443/dns-query?dns=AAABAPv_");
}

TEST(DohTarget, Base64UrlLeavesThePaddingOff) {
  struct {
    std::vector<std::uint8_t> bytes;
    std::string_view want;
  } const cases[] = {
      {{}, ""},
      {{0xfb}, "-w"},
      {{0xfb, 0xff}, "-_8"},
      {{0xfb, 0xff, 0xbf}, "-_-_"},
      {{'D', 'N', 'S', '!'}, "RE5TIQ"},
  };
  // The byte 0xfb alone gives "-w". Its top six bits 111110 are 62, written "-" in the URL-safe
  // alphabet, and its last two bits padded with zeros give 110000, 48, written "w". No "="
  // follows.
  for (const auto& c : cases) EXPECT_EQ(base64Url(c.bytes), c.want) << c.want;
}
