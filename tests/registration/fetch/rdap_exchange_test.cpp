// How failed RDAP requests are named, with the URL's and the proxy's password hidden.
#include "registration/fetch/rdap_exchange.h"

#include <gtest/gtest.h>

#include "net/url_password.h"

using namespace kelvaro;

TEST(RequestError, QuotesTheUrlWithItsPasswordHidden) {
  struct {
    std::string_view url, want;
  } const cases[] = {
      {"https://reg.test/ip/1", R"(Get "https://reg.test/ip/1": cause)"},
      {"https://user:secret@reg.test/ip/1", R"(Get "https://user:***@reg.test/ip/1": cause)"},
      {"https://user@reg.test/a:b@c", R"(Get "https://user@reg.test/a:b@c": cause)"},
      {"https://user:@reg.test/", R"(Get "https://user:***@reg.test/": cause)"},
      {"//u:p@reg.test/x", R"(Get "//u:***@reg.test/x": cause)"},
      {"https://reg.test/\x1b[2J", R"(Get "https://reg.test/\x1b[2J": cause)"},
      {"user:s3cr://etpw@reg.test/ip/1", R"(Get "user:***@reg.test/ip/1": cause)"},
      {"https://user:s3cr@etpw@reg.test/", R"(Get "https://user:***@reg.test/": cause)"},
      {"https://user:s3cr%40etpw@reg.test/", R"(Get "https://user:***@reg.test/": cause)"},
      {"https://user:s3crétpw@reg.test:99999/", R"(Get "https://user:***@reg.test:99999/": cause)"},
  };
  for (const auto& c : cases) EXPECT_EQ(requestError(c.url, "cause").text, c.want) << c.url;
}

TEST(RequestError, HidesTheProxyPasswordWhereverTheMessageRepeatsIt) {
  const std::string_view proxy = "http://user:s3cretpw@192.0.2.1:99999";
  struct {
    std::string_view message, proxy, want;
  } const cases[] = {
      {"Unsupported proxy syntax in 'http://user:s3cretpw@192.0.2.1:99999': Bad port", proxy,
       "Unsupported proxy syntax in 'http://user:***@192.0.2.1:99999': Bad port"},
      {"'http://user:s3cretpw@192.0.2.1:99999' or 'http://user:s3cretpw@'", proxy,
       "'http://user:***@192.0.2.1:99999' or 'http://user:***@'"},
      {"Unsupported proxy syntax in 'http://user:s3cr", proxy,
       "Unsupported proxy syntax in 'http://user:***"},
      {"Could not resolve proxy: 192.0.2.1", proxy, "Could not resolve proxy: 192.0.2.1"},
      {"'http://user:other@host'", proxy, "'http://user:other@host'"},
      {"'http://u:a/b@host:1'", "http://u:a/b@host:1", "'http://u:***@host:1'"},
      {"'http://u:p@host'", "http://u@host", "'http://u:p@host'"},
      {"'http://host:8080'", "http://host:8080", "'http://host:8080'"},
      {"Unsupported proxy syntax in 'user:s3cr://etpw@192.0.2.1:99999': Bad port",
       "user:s3cr://etpw@192.0.2.1:99999",
       "Unsupported proxy syntax in 'user:***@192.0.2.1:99999': Bad port"},
      {"'http://u:s3cr:e@t@pw@host:1'", "http://u:s3cr:e@t@pw@host:1", "'http://u:***@host:1'"},
      {"invalid port s3cretpw@192.0.2.1: not a decimal number", "user:s3cretpw@192.0.2.1",
       "invalid port ***@192.0.2.1: not a decimal number"},
      {R"(label "word@localhost:1")", "u:pass.word@localhost:1", R"(label "***@localhost:1")"},
      {R"(name "u:a\"b\\c@host:1")", R"(u:a"b\c@host:1)", R"(name "u:***@host:1")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hidePassword(c.message, passwordOf(c.proxy)), c.want) << c.message;
  }
}
