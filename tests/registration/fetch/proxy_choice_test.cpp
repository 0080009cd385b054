// Proxy choice for RDAP requests from a given environment.
#include "registration/fetch/proxy_choice.h"

#include <gtest/gtest.h>

#include "support/fake_environment.h"

using namespace kelvaro;
using namespace testSupport;

TEST(ChooseProxy, PicksTheVariableOfTheSchemeAndHonoursNoProxy) {
  const std::string proxy = "http://proxy.test:3128";
  struct {
    std::string_view name, url;
    environmentValues environment;
    std::string want;
  } const cases[] = {
      {"nothing set", "https://rdap.test/ip/1", {}, ""},
      {"https proxy", "https://rdap.test/ip/1", {{"HTTPS_PROXY", proxy}}, proxy},
      {"lower case https proxy", "https://rdap.test/ip/1", {{"https_proxy", proxy}}, proxy},
      {"upper case first",
       "https://rdap.test/",
       {{"HTTPS_PROXY", proxy}, {"https_proxy", "x:1"}},
       proxy},
      {"empty counts as unset",
       "https://rdap.test/",
       {{"HTTPS_PROXY", ""}, {"https_proxy", proxy}},
       proxy},
      {"http proxy not for https", "https://rdap.test/", {{"HTTP_PROXY", proxy}}, ""},
      {"http proxy for http", "http://rdap.test/", {{"HTTP_PROXY", proxy}}, proxy},
      {"https proxy not for http", "http://rdap.test/", {{"HTTPS_PROXY", proxy}}, ""},
      {"scheme added", "https://rdap.test/", {{"HTTPS_PROXY", "proxy.test:3128"}}, proxy},
      {"credentials apart",
       "https://rdap.test/",
       {{"HTTPS_PROXY", "user:pw@proxy.test:3128"}},
       "http://proxy.test:3128/"},
      {"other scheme kept",
       "https://rdap.test/",
       {{"HTTPS_PROXY", "socks5h://s.test:1080"}},
       "socks5h://s.test:1080"},
      {"localhost direct", "https://LOCALHOST:8443/", {{"HTTPS_PROXY", proxy}}, ""},
      {"loopback direct", "https://127.9.9.9/", {{"HTTPS_PROXY", proxy}}, ""},
      {"IPv6 loopback direct", "https://[::1]:8443/", {{"HTTPS_PROXY", proxy}}, ""},
      {"mapped loopback direct", "https://[::ffff:127.0.0.1]/", {{"HTTPS_PROXY", proxy}}, ""},
      {"other address proxied", "https://192.0.2.1/", {{"HTTPS_PROXY", proxy}}, proxy},
      {"no_proxy star", "https://rdap.test/", {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "*"}}, ""},
      {"domain and subdomains",
       "https://a.rdap.test/",
       {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "other.test, RDAP.test"}},
       ""},
      {"domain itself",
       "https://rdap.test/",
       {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "rdap.test"}},
       ""},
      {"no partial label",
       "https://xrdap.test/",
       {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "rdap.test"}},
       proxy},
      {"leading dot: subdomains only",
       "https://rdap.test/",
       {{"HTTPS_PROXY", proxy}, {"NO_PROXY", ".rdap.test"}},
       proxy},
      {"leading dot matches subdomain",
       "https://a.rdap.test/",
       {{"HTTPS_PROXY", proxy}, {"NO_PROXY", ".rdap.test"}},
       ""},
      {"star dot: subdomains only",
       "https://rdap.test/",
       {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "*.rdap.test"}},
       proxy},
      {"port must match",
       "https://rdap.test/",
       {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "rdap.test:8443"}},
       proxy},
      {"default port matches",
       "https://rdap.test/",
       {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "rdap.test:443"}},
       ""},
      {"lower case no_proxy",
       "https://rdap.test/",
       {{"HTTPS_PROXY", proxy}, {"no_proxy", "rdap.test"}},
       ""},
      {"upper case no_proxy first",
       "https://rdap.test/",
       {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "other.test"}, {"no_proxy", "rdap.test"}},
       proxy},
      {"address", "https://192.0.2.1/", {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "192.0.2.1"}}, ""},
      {"address and port",
       "https://192.0.2.1:8443/",
       {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "192.0.2.1:8443"}},
       ""},
      {"IPv6 address",
       "https://[2001:db8::1]/",
       {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "2001:DB8::1"}},
       ""},
      {"bracketed IPv6 with port",
       "https://[2001:db8::1]:8443/",
       {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "[2001:db8::1]:8443"}},
       ""},
      {"IPv4 block",
       "https://192.0.2.77/",
       {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "192.0.2.0/25"}},
       ""},
      {"outside IPv4 block",
       "https://192.0.2.200/",
       {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "192.0.2.0/25"}},
       proxy},
      {"IPv6 block",
       "https://[2001:db8:1::5]/",
       {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "2001:db8::/32"}},
       ""},
      {"IPv4 block never holds a name",
       "https://rdap.test/",
       {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "0.0.0.0/0"}},
       proxy},
      {"CGI leaves https alone",
       "https://rdap.test/",
       {{"HTTPS_PROXY", proxy}, {"HTTP_PROXY", proxy}, {"REQUEST_METHOD", "GET"}},
       proxy},
      {"CGI without an HTTP proxy", "http://rdap.test/", {{"REQUEST_METHOD", "GET"}}, ""},
  };
  for (const auto& c : cases) {
    const auto chosen = chooseProxy(c.url, fakeEnvironment(c.environment));
    ASSERT_TRUE(chosen.has_value()) << c.name << ": " << chosen.error().text;
    EXPECT_EQ(chosen->url, c.want) << c.name;
  }
}

TEST(ChooseProxy, RefusesAValueThatIsNoUrlWithItsPasswordHidden) {
  const auto chosen = chooseProxy(
      "https://rdap.test/", fakeEnvironment({{"HTTPS_PROXY", "user:pw://x@proxy.test:3128"}}));
  ASSERT_FALSE(chosen.has_value());
  EXPECT_TRUE(chosen.error().text.starts_with(
      R"(unsupported proxy syntax in "http://user:***@proxy.test:3128": )"))
      << chosen.error().text;
}

TEST(ChooseProxy, RefusesTheHttpProxyOfACgiProgram) {
  for (const auto* variable : {"HTTP_PROXY", "http_proxy"}) {
    const auto chosen = chooseProxy(
        "http://rdap.test/",
        fakeEnvironment({{variable, "http://proxy.test:3128"}, {"REQUEST_METHOD", "POST"}}));
    ASSERT_FALSE(chosen.has_value()) << variable;
    EXPECT_EQ(chosen.error().text, "refusing to use HTTP_PROXY value in CGI environment");
  }
}
