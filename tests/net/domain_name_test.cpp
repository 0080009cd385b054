#include "net/domain_name.h"

#include <gtest/gtest.h>

#include <string>

using namespace kelvaro;

TEST(DomainName, AcceptsNamesAndGivesTheirAsciiForm) {
  const std::string longest = std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                              std::string(63, 'c') + "." + std::string(61, 'd');
  struct {
    std::string name, want;
  } const cases[] = {
      {"dns.resolver.test", "dns.resolver.test"},
      {"localhost", "localhost"},
      {"dns_x.resolver.test", "dns_x.resolver.test"},  // only the last label is examined
      {"*.a-b.0test", "*.a-b.0test"},
      {"resolver.1-2", "resolver.1-2"},
      {"bücher.test", "xn--bcher-kva.test"},
      {"dns.bücher", "dns.xn--bcher-kva"},
      {"xn--bcher-kva.test", "xn--bcher-kva.test"},
      // "xn--" inside a label, and a part after U+3002 that decodes.
      {"axn--\u00fc.test", "xn--axn---ova.test"},
      {"b\u00fccher\u3002xn--bcher-kva.test", "xn--bcherxn--bcher-kva-m6b8781v.test"},
      {std::string(63, 'x'), std::string(63, 'x')},
      {longest, longest},
  };
  for (const auto& c : cases) {
    const auto got = domainNameAscii(c.name);
    ASSERT_TRUE(got) << c.name << ": " << got.error().text;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(DomainName, RefusesWithLayeredErrors) {
  const auto notPunycode = [](const std::string& name, const std::string& label) {
    return "bad domain name \"" + name + "\": label \"" + label +
           "\" is not valid punycode: invalid input";
  };
  const std::string label64(64, 'a');
  const std::string name254 = std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                              std::string(63, 'c') + "." + std::string(62, 'd');
  struct {
    std::string name, want;
  } const cases[] = {
      {"", R"(bad domain name "": domain name is empty)"},
      {name254,
       R"(bad domain name ")" + name254 + R"(": domain name is too long: got 254, max 253)"},
      {"dns.resolver.test.",
       R"(bad domain name "dns.resolver.test.": bad top-level domain name label "": top-level domain name label is empty)"},
      {"dns..test",
       R"(bad domain name "dns..test": bad domain name label "": domain name label is empty)"},
      {".test", R"(bad domain name ".test": bad domain name label "": domain name label is empty)"},
      {label64 + ".test", R"(bad domain name ")" + label64 + R"(.test": bad domain name label ")" +
                              label64 + R"(": domain name label is too long: got 64, max 63)"},
      {"dns." + label64, R"(bad domain name "dns.)" + label64 +
                             R"(": bad top-level domain name label ")" + label64 +
                             R"(": top-level domain name label is too long: got 64, max 63)"},
      {"123",
       R"(bad domain name "123": bad top-level domain name label "123": all octets are numeric)"},
      {"01.2.3.4",
       R"(bad domain name "01.2.3.4": bad top-level domain name label "4": all octets are numeric)"},
      {"dns.resolver_x",
       R"(bad domain name "dns.resolver_x": bad top-level domain name label "resolver_x": bad top-level domain name label rune '_')"},
      {"dns.-test",
       R"(bad domain name "dns.-test": bad top-level domain name label "-test": bad top-level domain name label rune '-')"},
      {"dns.test-",
       R"(bad domain name "dns.test-": bad top-level domain name label "test-": bad top-level domain name label rune '-')"},
      {"[::1",
       R"(bad domain name "[::1": bad top-level domain name label "[::1": bad top-level domain name label rune '[')"},
      {"dns.te\tst",
       R"(bad domain name "dns.te\tst": bad top-level domain name label "te\tst": bad top-level domain name label rune '\t')"},
      {"xn--ab_c.test",
       R"(bad domain name "xn--ab_c.test": label "xn--ab_c" is not valid punycode: invalid input)"},
      {"caf\xff.test", R"(bad domain name "caf\xff.test": label "caf\xff" is not valid UTF-8)"},
      // IDNA never makes a Unicode label that begins with "xn--": one with characters outside
      // ASCII does not decode, however its prefix is written and wherever IDNA cuts it off.
      {"xn--aaaaa\uFE689w8f5cx7ze\u3002jy96mfeoba.3\uFF21.test",
       notPunycode("xn--aaaaa\uFE689w8f5cx7ze\u3002jy96mfeoba.3\uFF21.test",
                   "xn--aaaaa\uFE689w8f5cx7ze")},
      {"XN--\u00fc.test", notPunycode("XN--\u00fc.test", "XN--\u00fc")},
      {"a\u3002xn--\u00fc.test", notPunycode("a\u3002xn--\u00fc.test", "xn--\u00fc")},
      {"a\uFF0Exn--ab_c.test", notPunycode("a\uFF0Exn--ab_c.test", "xn--ab_c")},
      {"\uFF58\uFF4E--bcher-kva.test",
       notPunycode("\uFF58\uFF4E--bcher-kva.test", "\uFF58\uFF4E--bcher-kva")},
      {"xn\uFE63\uFF0D\u00fc.test",
       notPunycode("xn\uFE63\uFF0D\u00fc.test", "xn\uFE63\uFF0D\u00fc")},
      {"x\u00ADn--bcher-kva.test",
       notPunycode("x\\u00adn--bcher-kva.test", "x\\u00adn--bcher-kva")},
  };
  for (const auto& c : cases) {
    const auto got = domainNameAscii(c.name);
    ASSERT_FALSE(got) << c.name << " gave " << *got;
    EXPECT_EQ(got.error().text, c.want) << c.name;
  }
}

TEST(LookupName, AsksForNamesOutsideAsciiByTheirALabels) {
  struct {
    std::string_view note;
    std::string name, want;
  } const cases[] = {
      {"Unicode letters", "bücher.example", "xn--bcher-kva.example"},
      {"fully qualified", "bücher.example.", "xn--bcher-kva.example."},
      {"capitals, which normalising lowers before", "BÜCHER.example", "xn--bcher-kva.example"},
      {"non-transitional: ß stays a letter", "faß.de", "xn--fa-hia.de"},
      {"ASCII", "web.shop.test", "web.shop.test"},
      {"ASCII capitals are left to the server", "Web.Shop.TEST", "Web.Shop.TEST"},
      {"ASCII labels beside Unicode as written", "_Srv.Web.bücher.example",
       "_Srv.Web.xn--bcher-kva.example"},
      {"a separator after an ASCII label", "web\u3002bücher.example", "web.xn--bcher-kva.example"},
      {"a label that maps to nothing (a soft hyphen) keeps the whole name", "\u00AD.bücher.example",
       "\u00AD.bücher.example"},
      {"a label that does not convert keeps the whole name", "_srv.b\xef\xbf\xbd.bücher.example",
       "_srv.b\xef\xbf\xbd.bücher.example"},
      {"ASCII escapes", "web\\.shop\\032x.test\\.", "web\\.shop\\032x.test\\."},
      {"escapes beside Unicode", "b\\195\\188cher.bücher.example",
       "b\\195\\188cher.bücher.example"},
      {"U+FFFD does not convert", "\xef\xbf\xbd.example", "\xef\xbf\xbd.example"},
      {"bad UTF-8 does not convert", "caf\xff.example", "caf\xff.example"},
  };
  for (const auto& c : cases) EXPECT_EQ(lookupName(c.name), c.want) << c.note;
}
