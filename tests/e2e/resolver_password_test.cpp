// The real binary with a password in the resolver option: the option is read with the password
// already "***", so no check and no line of any stage can show a byte of it, in any form.
#include <gtest/gtest.h>
#include <punycode.h>

#include <random>
#include <string>
#include <vector>

#include "base/quote.h"
#include "command_line/normalise.h"
#include "support/harness.h"
#include "support/shop_scenario.h"

namespace {

// Texts that a password may leave in the output: itself, lower-cased as the normaliser lowers a
// resolver option, and escaped as a quoted message writes it.
std::vector<std::string> formsOf(const std::string& password) {
  const auto inQuotes = kelvaro::quoted(password);
  return {password, kelvaro::lowerCase(password), inQuotes.substr(1, inQuotes.size() - 2)};
}

// The text that the "xn--" labels of the output decode to, in UTF-8: a label with the password
// converted by Punycode shows it there.
std::string punycodeDecoded(const std::string& output) {
  std::string decoded;
  for (auto at = output.find("xn--"); at != std::string::npos; at = output.find("xn--", at + 4)) {
    std::size_t end = at + 4;
    while (end < output.size() &&
           (std::isalnum(static_cast<unsigned char>(output[end])) != 0 || output[end] == '-')) {
      ++end;
    }
    const std::string label = output.substr(at + 4, end - at - 4);
    std::vector<punycode_uint> points(label.size() + 1);
    std::size_t length = points.size();
    if (punycode_decode(label.size(), label.data(), &length, points.data(), nullptr) !=
        punycode_success) {
      continue;
    }
    for (std::size_t i = 0; i < length; ++i) {
      const auto point = points[i];
      if (point < 0x80) {
        decoded += static_cast<char>(point);
      } else if (point < 0x800) {
        decoded += static_cast<char>(0xC0 | (point >> 6));
        decoded += static_cast<char>(0x80 | (point & 0x3F));
      } else if (point < 0x10000) {
        decoded += static_cast<char>(0xE0 | (point >> 12));
        decoded += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        decoded += static_cast<char>(0x80 | (point & 0x3F));
      } else {
        decoded += static_cast<char>(0xF0 | (point >> 18));
        decoded += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        decoded += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        decoded += static_cast<char>(0x80 | (point & 0x3F));
      }
    }
    decoded += '\n';
  }
  return decoded;
}

// The first piece of some form of the password that the output holds, or "" when none: a piece is
// six bytes of which at least three are letters or digits (so that a run of "@", ":" and "." that
// any output holds is no finding), or the whole password when it is shorter and holds a letter.
std::string leakedPiece(const std::string& output, const std::string& password) {
  const std::string searched = output + "\n" + kelvaro::lowerCase(output) + "\n" +
                               punycodeDecoded(kelvaro::lowerCase(output));
  for (const auto& form : formsOf(password)) {
    const std::size_t width = std::min<std::size_t>(6, form.size());
    for (std::size_t at = 0; at + width <= form.size() && width > 0; ++at) {
      const auto piece = form.substr(at, width);
      std::size_t significant = 0;
      for (const char c : piece) significant += std::isalnum(static_cast<unsigned char>(c)) != 0;
      if (significant < std::min<std::size_t>(3, width)) continue;
      if (searched.find(piece) != std::string::npos) return piece;
    }
  }
  return {};
}

// A random password: letters and digits with "@", ":", ".", "-", percent-escapes and letters
// outside ASCII among them, now and then longer than a label; extra adds characters of its own.
std::string randomPassword(std::mt19937& random, std::string_view extra = {}) {
  static const std::vector<std::string> pieces = {
      "a", "Q", "z", "K", "7", "0",  "x",  "M",  "@",  ":", ".", "-", "%41", "%2F",
      "ä", "ß", "Ω", "é", "Ж", "ｑ", "﹨", "。", "Ａ", "_", "~", "!", "$",   "&"};
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  const bool longer = random() % 4 == 0;
  std::uniform_int_distribution<int> length(longer ? 64 : 6, longer ? 90 : 20);
  std::string password;
  const int wanted = length(random);
  for (int i = 0; i < wanted; ++i) password += pieces[pick(random)];
  if (!extra.empty()) {
    std::uniform_int_distribution<std::size_t> where(1, password.size() - 1);
    auto at = where(random);
    while (at < password.size() && (static_cast<unsigned char>(password[at]) & 0xC0) == 0x80) ++at;
    password.insert(at, extra);
  }
  return password;
}

// Each way of writing a resolver with user information: a plain server by name and by address, a
// DNS-over-HTTPS host, a URL without and with a port, and a name in brackets, which reaches the
// host look-up.
std::vector<std::string> resolverOptions(const std::string& password) {
  const std::string user = "u:" + password + "@";
  return {"+" + user + "dns.resolver.test:53",
          "+" + user + "192.0.2.53:53",
          "+" + user + "dns.resolver.test",
          "+https://" + user + "dns.resolver.test/dns-query",
          "+https://" + user + "dns.resolver.test:8443/dns-query",
          "+[" + user + "dns.resolver.test]:53"};
}

}  // namespace

// The lines as they read, for the forms that go furthest: creation refuses the text, or the
// bracketed name is looked up (a password is no part of any host, so a hosts line that names one
// is never found).
TEST(ResolverPassword, LinesShowThreeAsterisks) {
  const std::string lookup = "URL:\tweb.shop.test\nCritical error: can't finish DNS lookup: ";
  testSupport::sandbox known;
  known.hosts += "127.0.0.1 u:s3cret@dns.resolver.test\n";
  known.fixtures = {testSupport::dnsServerFixture(testSupport::shopAnswers("00"))};
  struct {
    std::string resolver;
    testSupport::sandbox box;
    std::string want;  // the whole standard error, or its start when it ends in "..."
  } const cases[] = {
      {"+https://u:s3cret@dns.resolver.test/dns-query",
       {},
       "\nDNS:\tu:***@dns.resolver.test\n\n" + lookup +
           "can't create an upstream: invalid port ***@dns.resolver.test: not a decimal number\n"},
      {"+u:s3cret@dns.resolver.test:53",
       {},
       "\nDNS:\tu:***@dns.resolver.test:53\n\n" + lookup +
           "can't create an upstream: invalid address u:***@dns.resolver.test:53: bad domain name "
           "\"u:***@dns.resolver.test:53\": bad top-level domain name label \"test:53\": bad "
           "top-level domain name label rune ':'\n"},
      {"+https://u:s3cr/et@dns.resolver.test/dns-query",
       {},
       "\nDNS:\tu:***@dns.resolver.test\n\n" + lookup +
           "can't create an upstream: invalid port ***@dns.resolver.test: not a decimal number\n"},
      {"+u:pässwort@localhost:53",
       {},
       "\nDNS:\tu:***@localhost:53\n\n" + lookup +
           "can't create an upstream: invalid address u:***@localhost:53: bad domain name "
           "\"u:***@localhost:53\": bad top-level domain name label \"u:***@localhost:53\": bad "
           "top-level domain name label rune ':'\n"},
      {"+[u:s3cret@dns.resolver.test]:53", known,
       "\nDNS:\t[u:***@dns.resolver.test]:53\n\n" + lookup +
           "can't resolve 'web.shop.test': dialing \"[u:***@dns.resolver.test]:53\": resolving "
           "hostname: lookup u:***@dns.resolver.test: ..."},
  };
  for (const auto& c : cases) {
    const auto run = testSupport::runKelvaro(c.box, {c.resolver, "web.shop.test"});
    ASSERT_EQ(run.failure, "") << c.resolver;
    EXPECT_EQ(run.status, 1) << c.resolver;
    if (c.want.ends_with("...")) {
      EXPECT_TRUE(run.err.starts_with(c.want.substr(0, c.want.size() - 3))) << c.resolver << "\n"
                                                                            << run.err;
    } else {
      EXPECT_EQ(run.err, c.want) << c.resolver;
    }
    EXPECT_EQ(run.out, "");
  }
}

// Random passwords in every form of the option: no form of any password shows, as written,
// lower-cased, escaped, converted by Punycode or cut into pieces. A "/", "?" or "#" inside a
// password ends the user information by URL rules; whoever wrote it meant a password all the same.
TEST(ResolverPassword, NoFormOfARandomPasswordReachesTheOutput) {
  std::mt19937 random(20261218);  // fixed, so that a finding can be run again
  std::vector<std::string> passwords = {
      "", "s3cret", "pässwort",
      "Zm9vYmFyZm9vYmFyZm9vYmFyZm9vYmFyZm9vYmFyZm9vYmFyZm9vYmFyZm9v"
      "YmFyMDEyMw.sig"};
  for (int i = 0; i < 14; ++i) passwords.push_back(randomPassword(random));
  for (const std::string_view cut : {"/", "?", "#", "/x?y#z"}) {
    passwords.push_back(randomPassword(random, cut));
  }
  for (const auto& password : passwords) {
    for (const auto& option : resolverOptions(password)) {
      const auto run = testSupport::runKelvaro({}, {option, "web.shop.test"});
      ASSERT_EQ(run.failure, "") << option;
      EXPECT_EQ(run.status, 1) << option << "\n" << run.err;
      EXPECT_NE(run.err.find("***"), std::string::npos) << option << "\n" << run.err;
      if (password.empty()) continue;
      EXPECT_EQ(leakedPiece(run.err, password), "") << option << "\n" << run.err;
    }
  }
}
