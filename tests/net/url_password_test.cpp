// Passwords found where a text is read: hidden as "***" in what is shown, split off from what
// libcurl is given.
#include "net/url_password.h"

#include <gtest/gtest.h>

using namespace kelvaro;

TEST(WithPasswordHidden, HidesEverythingBetweenTheUsersColonAndTheLastAt) {
  struct {
    std::string_view text, want;
  } const cases[] = {
      {"https://reg.test/ip/1", "https://reg.test/ip/1"},
      {"https://user:secret@reg.test/ip/1", "https://user:***@reg.test/ip/1"},
      {"https://user:@reg.test/", "https://user:***@reg.test/"},
      {"//u:p@reg.test/x", "//u:***@reg.test/x"},
      {"u:s3cret@dns.resolver.test:53", "u:***@dns.resolver.test:53"},
      {"HTTPS://U:S3cret@dns.resolver.test", "HTTPS://U:***@dns.resolver.test"},
      {"[u:s3cret@dns.resolver.test]:53", "[u:***@dns.resolver.test]:53"},
      {"u@x:pass@host/dns-query", "u@x:***@host/dns-query"},
      // What URL rules would read as a path, query or fragment, or as a second "@".
      {"https://u:s3cr/et@dns.resolver.test/dns-query",
       "https://u:***@dns.resolver.test/dns-query"},
      {"u:s3cr?et@dns.resolver.test:53", "u:***@dns.resolver.test:53"},
      {"u:s3cr#et@dns.resolver.test:53", "u:***@dns.resolver.test:53"},
      {"https://user:s3cr@etpw@reg.test/", "https://user:***@reg.test/"},
      {"user:s3cr://etpw@reg.test/ip/1", "user:***@reg.test/ip/1"},
      {"https://u:s3cr:e@t/x@y.test/", "https://u:***@y.test/"},
      // A ":" after the first "/" begins no password, nor does a text without an "@" after it.
      {"https://user@reg.test/a:b@c", "https://user@reg.test/a:b@c"},
      {"https://reg.test/a:b@c", "https://reg.test/a:b@c"},
      {"dns.resolver.test:53", "dns.resolver.test:53"},
      {"[2001:db8::53]:53", "[2001:db8::53]:53"},
      {"", ""},
      // A port with an "@" after it reads as a password: shown too little rather than too much.
      {"dns.resolver.test:8443/x@y", "dns.resolver.test:***@y"},
  };
  for (const auto& c : cases) EXPECT_EQ(withPasswordHidden(c.text), c.want) << c.text;
}

TEST(SplitCredentials, GivesTheUrlWithoutThemAndThemDecoded) {
  struct {
    std::string_view value, url;
    std::optional<std::string> user, password;
  } const cases[] = {
      {"http://proxy.test:3128", "http://proxy.test:3128", std::nullopt, std::nullopt},
      {"http://u:p@proxy.test:3128", "http://proxy.test:3128/", "u", "p"},
      {"http://us%65r:p%40ss%3A@proxy.test:3128", "http://proxy.test:3128/", "user", "p@ss:"},
      {"http://user@proxy.test:3128", "http://proxy.test:3128/", "user", std::nullopt},
      {"http://user:@proxy.test", "http://proxy.test/", "user", ""},
  };
  for (const auto& c : cases) {
    const auto split = splitCredentials(c.value);
    ASSERT_TRUE(split.has_value()) << c.value << ": " << split.error().text;
    EXPECT_EQ(split->url, c.url) << c.value;
    EXPECT_EQ(split->user, c.user) << c.value;
    EXPECT_EQ(split->password, c.password) << c.value;
  }
  EXPECT_FALSE(splitCredentials("http://user:pw@proxy.test:99999").has_value());
}
