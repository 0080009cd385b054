// Where redirects lead and the Referer they carry.
#include "registration/fetch/redirect.h"

#include <gtest/gtest.h>

using namespace kelvaro;

TEST(Redirect, ResolvesLocationAgainstTheRequestUrl) {
  const std::string boot = "https://boot.test/bootstrap/ip/192.0.2.1";
  // The same request URL with and without a query and a fragment; the fragment of the request
  // URL is never part of the target (RFC 3986 section 5.2.2), one of the Location is.
  const std::string plain = "https://boot.test/p/t1", query = plain + "?q=1",
                    fragment = plain + "#frag0", both = query + "#frag0",
                    slashes = plain + "#f/x?y";
  struct {
    std::string base;
    std::string_view location;
    std::string want;
  } const cases[] = {
      {boot, "https://REG.test:8443/ip/192.0.2.1", "https://REG.test:8443/ip/192.0.2.1"},
      {boot, "/rdap/ip/192.0.2.1", "https://boot.test/rdap/ip/192.0.2.1"},
      {boot, "next", "https://boot.test/bootstrap/ip/next"},
      {boot, "../v6/2001:db8::1", "https://boot.test/bootstrap/v6/2001:db8::1"},
      {boot, "//reg.test/ip/x", "https://reg.test/ip/x"},
      {boot, "?q=1", "https://boot.test/bootstrap/ip/192.0.2.1?q=1"},
      {boot, "#frag", "https://boot.test/bootstrap/ip/192.0.2.1#frag"},
      {boot, "http://plain.test/a b", "http://plain.test/a%20b"},
      // Credentials that a Location brings travel with the password hidden: none is ever sent.
      {boot, "https://u:s3cret@reg.test/ip/1", "https://u:***@reg.test/ip/1"},
      {"https://u:***@boot.test/a", "b", "https://u:***@boot.test/b"},
      // A query replaces the request URL's query; its path stays.
      {plain, "?q=2", plain + "?q=2"},
      {query, "?q=2", plain + "?q=2"},
      {fragment, "?q=2", plain + "?q=2"},
      {both, "?q=2", plain + "?q=2"},
      {slashes, "?q=2", plain + "?q=2"},
      {fragment, "?q=2#y", plain + "?q=2#y"},
      // An empty reference is the request URL itself, without its fragment.
      {plain, "", plain},
      {query, "", query},
      {fragment, "", plain},
      {both, "", query},
      // A fragment alone keeps path and query.
      {plain, "#x", plain + "#x"},
      {query, "#x", query + "#x"},
      {fragment, "#x", plain + "#x"},
      {both, "#x", query + "#x"},
      // A relative path is merged with the request URL's path, dot segments removed.
      {plain, "g", "https://boot.test/p/g"},
      {both, "g", "https://boot.test/p/g"},
      {slashes, "g", "https://boot.test/p/g"},
      {slashes, "g?y#s", "https://boot.test/p/g?y#s"},
      {query, "../x/./y", "https://boot.test/x/y"},
      {both, "./g/..", "https://boot.test/p/"},
      {fragment, "../../../g", "https://boot.test/g"},
      {query, "/a/b/../c/.", "https://boot.test/a/c/"},
      {both, "g?y/./x#s/../z", "https://boot.test/p/g?y/./x#s/../z"},
      // A network-path reference keeps only the scheme.
      {plain, "//reg.test/a/./b/../c", "https://reg.test/a/c"},
      {both, "//reg.test/ip/x?k#l", "https://reg.test/ip/x?k#l"},
      {slashes, "//reg.test", "https://reg.test/"},
      // One rule for every part: a blank, a backslash, a byte outside ASCII and every other byte
      // that a URL cannot hold goes out percent-encoded, never as "+" and never raw.
      {plain, "#a b", plain + "#a%20b"},
      {plain, "/x#a b", "https://boot.test/x#a%20b"},
      {plain, "?a b", plain + "?a%20b"},
      {plain, "?a+b", plain + "?a+b"},
      {plain, "/a\\b", "https://boot.test/a%5Cb"},
      {plain, "#\u00fc", plain + "#%C3%BC"},
      {plain, "/\u00fc", "https://boot.test/%C3%BC"},
      {query, "?\u00fc", plain + "?%C3%BC"},
      {plain, "//r\u00e9seau.test/a", "https://r%C3%A9seau.test/a"},
      {plain, "//us\"er@reg.test/", "https://us%22er@reg.test/"},
      {boot, "http://plain.test/a b?c d#e f", "http://plain.test/a%20b?c%20d#e%20f"},
      {plain, "/a\"<>^`{|}[]", "https://boot.test/a%22%3C%3E%5E%60%7B%7C%7D%5B%5D"},
      {plain, "?[x]#y#[z]", plain + "?%5Bx%5D#y%23%5Bz%5D"},
      {plain, "/a%2fb?%7e", "https://boot.test/a%2fb?%7e"},
      {"https://boot.test/a{b}/c", "d", "https://boot.test/a%7Bb%7D/d"},
  };
  for (const auto& c : cases) {
    const auto next = resolveLocation(c.base, c.location);
    ASSERT_TRUE(next.has_value()) << c.base << " + " << c.location << ": " << next.error().text;
    EXPECT_EQ(*next, c.want) << c.base << " + " << c.location;
  }
}

TEST(Redirect, RefusesLocationsThatAreNoUrl) {
  struct {
    std::string_view location, want;
  } const cases[] = {
      {"http://[::1", "failed to parse Location header \"http://[::1\": Bad IPv6 address"},
      {"https://reg.test:99999/",
       "failed to parse Location header \"https://reg.test:99999/\": "
       "Port number was not a decimal number between 0 and 65535"},
      {"https://bad host/", "failed to parse Location header \"https://bad host/\": Bad hostname"},
      {"http://user:s3cretpw@[::1",
       "failed to parse Location header \"http://user:***@[::1\": Bad IPv6 address"},
      {"/a%zz/b", "failed to parse Location header \"/a%zz/b\": invalid percent-escape \"%zz\""},
      {"https://reg.test/ip/x?q=%4",
       R"(failed to parse Location header "https://reg.test/ip/x?q=%4": invalid percent-escape "%4")"},
      {"#%g0", R"(failed to parse Location header "#%g0": invalid percent-escape "%g0")"},
      // RFC 3986: a scheme begins with a letter; libcurl alone would take this one.
      {"1a://reg.test/", R"(failed to parse Location header "1a://reg.test/": Bad scheme)"},
      // A control character fails in every part, in the words of the part that holds it.
      {"/a\x01", R"(failed to parse Location header "/a\x01": Bad path)"},
      {"?a\tb", R"(failed to parse Location header "?a\tb": Bad query)"},
      {"#a\x7f", R"(failed to parse Location header "#a\x7f": Bad fragment)"},
      {"//u\x01@reg.test/", R"(failed to parse Location header "//u\x01@reg.test/": Bad user)"},
      {"//reg\x1b.test/", R"(failed to parse Location header "//reg\x1b.test/": Bad hostname)"},
  };
  for (const auto& c : cases) {
    const auto next = resolveLocation("https://boot.test/bootstrap/ip/1", c.location);
    ASSERT_FALSE(next.has_value()) << c.location;
    EXPECT_EQ(next.error().text, c.want);
  }
}

TEST(Redirect, RequestUrlHidesThePassword) {
  EXPECT_EQ(requestUrl("https://user:s3cret@reg.test/ip/1"), "https://user:***@reg.test/ip/1");
  EXPECT_EQ(requestUrl("https://user@reg.test/ip/1"), "https://user@reg.test/ip/1");
}

TEST(Redirect, RefererNamesThePreviousRequest) {
  struct {
    std::string_view previous, next;
    std::optional<std::string> want;
  } const cases[] = {
      {"https://boot.test/bootstrap/ip/1", "https://reg.test/ip/1",
       "https://boot.test/bootstrap/ip/1"},
      {"http://boot.test/a", "https://reg.test/", "http://boot.test/a"},
      {"http://boot.test/a", "http://reg.test/", "http://boot.test/a"},
      {"https://boot.test/a", "http://reg.test/", std::nullopt},
      {"HTTPS://boot.test/a", "HTTP://reg.test/", std::nullopt},
      {"https://user:secret@boot.test/a?x=1#top", "https://reg.test/", "https://boot.test/a?x=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(refererFor(c.previous, c.next), c.want) << c.previous;
}
