#include "command_line/normalise.h"

#include <gtest/gtest.h>

using namespace kelvaro;

TEST(ExtractDomain, ReducesToHostPart) {
  struct {
    std::string_view in, want;
  } const cases[] = {
      {"Shop.TEST", "shop.test"},
      {"https://web.shop.test/path/page", "web.shop.test"},
      {"HTTP://web.shop.test:8080/x", "web.shop.test:8080"},
      {"web.shop.test/", "web.shop.test"},
      {"https://[2001:db8::1]:443/x", "[2001:db8::1]:443"},
      {"web.shop.test?q=1", "web.shop.test?q=1"},
      {"ftp://files.shop.test/x", "ftp:"},
      {"http://https://web.shop.test", "web.shop.test"},
      {"hthttp://tp://x.test", "http:"},
      {"/x", ""},
      {"", ""},
      {"+", "+"},
      {"ÄRGER.test", "ärger.test"},
      {"\xc3\x28.TEST", "\xef\xbf\xbd(.test"},
      {"ΣΊΣΥΦΟΣ", "σίσυφοσ"},
  };
  for (const auto& c : cases) EXPECT_EQ(extractDomain(c.in), c.want) << c.in;
}

TEST(CleanDnsUrl, NormalisesResolverOptions) {
  struct {
    std::string_view in, want;
  } const cases[] = {
      {"+system", "system"},
      {"+SYSTEM", "system"},
      {"++system", "system"},
      {"+dns.resolver.test", "https://dns.resolver.test/dns-query"},
      {"+dns.resolver.test:53", "dns.resolver.test:53"},
      {"+192.0.2.53:53", "192.0.2.53:53"},
      {"+192.0.2.53", "https://192.0.2.53/dns-query"},
      {"+[2001:db8::53]:53", "[2001:db8::53]:53"},
      {"+2001:db8::53", "2001:db8::53"},
      {"+https://dns.resolver.test/dns-query", "https://dns.resolver.test/dns-query"},
      {"+http://dns.resolver.test/dns-query", "https://dns.resolver.test/dns-query"},
      {"+HTTPS://DNS.Resolver.TEST/Query", "https://dns.resolver.test/query"},
      {"+https://dns.resolver.test", "https://dns.resolver.test/dns-query"},
      {"+https://dns.resolver.test/", "https://dns.resolver.test/"},
      {"+https://dns.resolver.test:8443/dns-query", "dns.resolver.test:8443"},
      {"+dns.resolver.test/dns-query?name=x", "https://dns.resolver.test/dns-query?name=x"},
      {"+dns.resolver.test/x/http://y.test/z", "https://dns.resolver.test/x/y.test/z"},
      {"+tls://dns.resolver.test", "tls:"},
      {"+https://system", "https://system/dns-query"},
      {"++", "https:///dns-query"},
      {"+4x", "https://4x/dns-query"},
      // A password goes before any rule could cut, lower-case or convert it.
      {"+https://u:s3cret@dns.resolver.test/dns-query", "u:***@dns.resolver.test"},
      {"+u:S3cret@dns.resolver.test:53", "u:***@dns.resolver.test:53"},
      {"+https://u:s3cr/et@dns.resolver.test/dns-query", "u:***@dns.resolver.test"},
      {"+u:pässwort@localhost:53", "u:***@localhost:53"},
      {"++HTTPS://U:Pw@DNS.resolver.test", "u:***@dns.resolver.test"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanDnsURL(c.in), c.want) << c.in;
}

TEST(Segments, CountsEmptySegments) {
  EXPECT_EQ(segments("").size(), 1u);
  EXPECT_EQ(segments("a//b").size(), 3u);
}

TEST(LowerCase, TurnsEveryInvalidByteIntoReplacementCharacter) {
  // A truncated three-byte sequence, a lone continuation byte and an encoded surrogate.
  EXPECT_EQ(lowerCase("A\xe2\x82Z"), "a\xef\xbf\xbd\xef\xbf\xbdz");
  EXPECT_EQ(lowerCase("\x80"), "\xef\xbf\xbd");
  EXPECT_EQ(lowerCase("\xed\xa0\x80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
}
