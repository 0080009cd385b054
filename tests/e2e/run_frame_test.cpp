// The real binary: help, the first empty line, the "DNS:" line and the system resolver choice.
#include <gtest/gtest.h>

#include "settings.h"
#include "support/harness.h"

namespace {

// The help as the binary prints it; made on first use, after the settings exist.
std::string helpOutput() {
  return "\n\tKelvaro v" + kelvaro::settings::VERSION +
         " by Quistor\n\n"
         "\tUSAGE: PROGRAMNAME +<IPv> +<RESOLVER> <ADDRESS TO RESOLVE>\n"
         "\tEXAMPLE 1: kelvaro +4 +dns.quad9.net www.example.com\n"
         "\tEXAMPLE 2: kelvaro +9.9.9.9:53 https://www.example.org/\n";
}

}  // namespace

TEST(RunFrame, HelpGoesToStandardErrorAndExitsWithZero) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"-h"}, {"--help"}, {"a", "b", "c", "d"}};
  for (const auto& args : cases) {
    const auto run = testSupport::runKelvaro({}, args);
    const auto row = testing::PrintToString(args);
    ASSERT_EQ(run.failure, "") << row;
    EXPECT_EQ(run.status, 0) << row;
    EXPECT_EQ(run.err, helpOutput()) << row;
    EXPECT_EQ(run.out, "") << row;
  }
}

TEST(RunFrame, PrintsTheNormalisedResolverText) {
  const auto run = testSupport::runKelvaro({}, {"+4x", "web.shop.test"});
  ASSERT_EQ(run.failure, "");
  EXPECT_TRUE(run.err.starts_with("\nDNS:\thttps://4x/dns-query\n\n")) << run.err;
  EXPECT_EQ(run.out, "");
}

// The smallest of the first three name servers that the C library takes: a line whose address
// runs into a carriage return (a file saved with CR LF line ends) names none and does not count.
TEST(RunFrame, SystemResolverIsTheSmallestOfTheFirstThree) {
  struct {
    std::string resolvConf, want;
  } const cases[] = {
      {"nameserver 2001:db8::1\nnameserver 192.0.2.20\nnameserver 192.0.2.3\nnameserver "
       "192.0.2.1\n",
       "192.0.2.3:53"},
      {"nameserver 192.0.2.3\r\nnameserver 192.0.2.20\r\nnameserver 192.0.2.30\n", "192.0.2.30:53"},
  };
  for (const auto& c : cases) {
    testSupport::sandbox box;
    box.resolvConf = c.resolvConf;
    const auto run = testSupport::runKelvaro(box, {"+6", "web.shop.test"});
    ASSERT_EQ(run.failure, "");
    EXPECT_TRUE(run.err.starts_with("\nDNS:\t" + c.want + " (system)\n\n")) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST(RunFrame, NoUsableSystemResolverIsACriticalError) {
  testSupport::sandbox box;
  box.resolvConf = "nameserver 127.0.0.11\n";
  const auto run = testSupport::runKelvaro(box, {"+4", "web.shop.test"});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(
      run.err.starts_with("\nCritical error: can't get system resolvers: system resolvers: "))
      << run.err;
  EXPECT_EQ(run.err.find("DNS:"), std::string::npos);
}

// A resolver host with a label that reads as an A-label ("xn--", here after U+3002) but holds
// characters outside ASCII is no domain name: the run ends at creation, before any look-up.
TEST(RunFrame, ResolverHostWithAnALabelOutsideAsciiIsRefused) {
  const std::string label = "xn--aaaaa\uFE689w8f5cx7ze";
  const std::string host = label + "\u3002jy96mfeoba.3\uFF41.test";
  const auto run = testSupport::runKelvaro(
      {}, {"+https://" + label + "\u3002jy96mfeoba.3\uFF21.test/dns-query", "web.shop.test"});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "\nDNS:\thttps://" + host +
                         "/dns-query\n\nURL:\tweb.shop.test\nCritical error: can't finish DNS "
                         "lookup: can't create an upstream: invalid address " +
                         host + ": bad domain name \"" + host + "\": label \"" + label +
                         "\" is not valid punycode: invalid input\n");
  EXPECT_EQ(run.out, "");
}
