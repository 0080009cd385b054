/*
 * Tests createUpstream, which turns resolver text into either a plain DNS server with host, port
 * and address or a DoH server with its URL parts, and the error texts for refused input. describe
 * prints every field creation filled in, with - for absent user info or query, so one string
 * comparison covers a whole case.
 */
#include "resolution/client/upstream.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace kelvaro;

namespace {

// One line that shows everything creation decided.
std::string describe(const upstream& client) {
  // Plain servers show the host without brackets and the address as host:port, bracketed for IPv6.
  if (const auto* plain = std::get_if<plainServer>(&client.kind)) {
    return fmt::format("plain host={} port={} address={}", plain->host, plain->port,
                       plain->address);
  }
  // Any client that is not plain must hold a dohServer here.
  const auto& doh = std::get<dohServer>(client.kind);
  return fmt::format("doh host={} port={} user={} path={} query={} url={}", doh.host, doh.port,
                     doh.userInfo.value_or("-"), doh.path, doh.query.value_or("-"), doh.urlText);
}

}  // namespace

// Plain texts default to port 53 and keep host names as given, inner-label underscores and
// non-ASCII included; an unbracketed IPv6 text is all host, so 2001:db8::53:53 keeps its last
// group rather than losing it to a port, and port 0 is accepted. DoH texts default to 443, which
// urlText spells out; the scheme is lower-cased while path, percent escapes, dot segments and the
// fragment stay as written.
TEST(CreateUpstream, TurnsResolverTextsIntoClients) {
  struct {
    std::string_view text, want;
  } const cases[] = {
      {"192.0.2.53:53", "plain host=192.0.2.53 port=53 address=192.0.2.53:53"},
      {"192.0.2.53", "plain host=192.0.2.53 port=53 address=192.0.2.53:53"},
      {"dns.resolver.test:5353",
       "plain host=dns.resolver.test port=5353 address=dns.resolver.test:5353"},
      {"dns_x.resolver.test:53",
       "plain host=dns_x.resolver.test port=53 address=dns_x.resolver.test:53"},
      {"bücher.test:53", "plain host=bücher.test port=53 address=bücher.test:53"},
      {"[2001:db8::53]:53", "plain host=2001:db8::53 port=53 address=[2001:db8::53]:53"},
      {"2001:db8::53", "plain host=2001:db8::53 port=53 address=[2001:db8::53]:53"},
      {"2001:db8::53:53", "plain host=2001:db8::53:53 port=53 address=[2001:db8::53:53]:53"},
      {"[2001:db8::53]", "plain host=2001:db8::53 port=53 address=[2001:db8::53]:53"},
      {"[fe80::1%eth0]:53", "plain host=fe80::1%eth0 port=53 address=[fe80::1%eth0]:53"},
      {"192.0.2.53:0", "plain host=192.0.2.53 port=0 address=192.0.2.53:0"},
      {"https://dns.resolver.test/dns-query",
       "doh host=dns.resolver.test port=443 user=- path=/dns-query query=- "
       "url=https://dns.resolver.test:443/dns-query"},
      {"https://dns.resolver.test/dns-query?name=x",
       "doh host=dns.resolver.test port=443 user=- path=/dns-query query=name=x "
       "url=https://dns.resolver.test:443/dns-query?name=x"},
      {"https://team@dns.resolver.test/a/../dns-query#part",
       "doh host=dns.resolver.test port=443 user=team path=/a/../dns-query query=- "
       "url=https://team@dns.resolver.test:443/a/../dns-query#part"},
      {"https://192.0.2.53/dns-query",
       "doh host=192.0.2.53 port=443 user=- path=/dns-query query=- "
       "url=https://192.0.2.53:443/dns-query"},
      {"https://[2001:db8::53]/dns-query",
       "doh host=2001:db8::53 port=443 user=- path=/dns-query query=- "
       "url=https://[2001:db8::53]:443/dns-query"},
      {"https://dns.resolver.test:8443",
       "doh host=dns.resolver.test port=8443 user=- path= query=- "
       "url=https://dns.resolver.test:8443"},
      {"https://dns.resolver.test/dns%2Dquery",
       "doh host=dns.resolver.test port=443 user=- path=/dns%2Dquery query=- "
       "url=https://dns.resolver.test:443/dns%2Dquery"},
      {"HTTPS://dns.resolver.test/q",
       "doh host=dns.resolver.test port=443 user=- path=/q query=- "
       "url=https://dns.resolver.test:443/q"},
  };
  for (const auto& c : cases) {
    const auto got = createUpstream(c.text, {});
    ASSERT_TRUE(got) << c.text << ": " << got.error().text;
    EXPECT_EQ(describe(*got), c.want) << c.text;
  }
}

TEST(CreateUpstream, RefusesUnusableTexts) {
  struct {
    std::string_view text, want;
  } const cases[] = {
      {"tls:", "invalid port : empty number"},
      {"quic:", "invalid port : empty number"},
      {"dns.resolver.test:", "invalid port : empty number"},
      {"192.0.2.53:65536", "invalid port 65536: number out of range 0 to 65535"},
      {"192.0.2.53:99999999999999999999",
       "invalid port 99999999999999999999: number out of range 0 to 65535"},
      {"dns.resolver.test:53x", "invalid port 53x: not a decimal number"},
      {"[2001:db8::53]:", "invalid port : empty number"},
      {":53", R"(invalid address : bad domain name "": domain name is empty)"},
      {"https:///dns-query", R"(invalid address : bad domain name "": domain name is empty)"},
      {"https:///", R"(invalid address : bad domain name "": domain name is empty)"},
      {"https://user@/dns-query", R"(invalid address : bad domain name "": domain name is empty)"},
      {"https://user@:53", R"(invalid address : bad domain name "": domain name is empty)"},
      {"https://%zz/", R"(failed to parse https://%zz/: invalid percent-escape "%zz")"},
      {"https://us%2@dns.resolver.test/dns-query",
       R"(failed to parse https://us%2@dns.resolver.test/dns-query: invalid percent-escape "%2@")"},
      {"https://dns.resolver.test/dns-query%",
       R"(failed to parse https://dns.resolver.test/dns-query%: invalid percent-escape "%")"},
      {"https://%zz@/", R"(failed to parse https://%zz@/: invalid percent-escape "%zz")"},
      {"123:53",
       R"(invalid address 123: bad domain name "123": bad top-level domain name label "123": all octets are numeric)"},
      {"01.2.3.4:53",
       R"(invalid address 01.2.3.4: bad domain name "01.2.3.4": bad top-level domain name label "4": all octets are numeric)"},
      {"dns.resolver_x:53",
       R"(invalid address dns.resolver_x: bad domain name "dns.resolver_x": bad top-level domain name label "resolver_x": bad top-level domain name label rune '_')"},
      {"[fe80::1%]:53",
       R"(invalid address fe80::1%: bad domain name "fe80::1%": bad top-level domain name label "fe80::1%": bad top-level domain name label rune ':')"},
      {"dns.resolver.test.:53",
       R"(invalid address dns.resolver.test.: bad domain name "dns.resolver.test.": bad top-level domain name label "": top-level domain name label is empty)"},
      {"ftp://dns.resolver.test/file", "unsupported url scheme: ftp"},
      {"https://dns resolver/dns-query",
       "failed to parse https://dns resolver/dns-query: Bad hostname"},
      {"://dns.resolver.test", "failed to parse ://dns.resolver.test: Bad scheme"},
  };
  for (const auto& c : cases) {
    const auto got = createUpstream(c.text, {});
    ASSERT_FALSE(got) << c.text << " gave " << describe(*got);
    // The whole message is compared, so a wording change in any layer shows up here.
    EXPECT_EQ(got.error().text, c.want) << c.text;
  }
}
