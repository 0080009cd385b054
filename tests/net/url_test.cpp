#include "net/url.h"

#include <gtest/gtest.h>

using namespace kelvaro;

TEST(UrlAsWritten, WritesBackTheTextItRead) {
  for (const std::string_view text : {
           "https://dns.resolver.test/dns-query",
           "https://team@dns.resolver.test:8443/a/../dns-query?name=x#part",
           "HTTPS://u:p@[2001:db8::53]/dns%2Dquery",
           "https://dns.resolver.test",
           "https:///dns-query",
           "https://user@:53",
       }) {
    const auto url = readUrlAsWritten(text);
    ASSERT_TRUE(url) << text << ": " << url.error().text;
    EXPECT_EQ(writeUrlAsWritten(*url), text);
  }
}
