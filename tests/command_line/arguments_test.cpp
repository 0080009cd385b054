#include "command_line/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings.h"

using namespace kelvaro;

namespace {

struct parsed {
  std::int64_t ipv;
  std::string resolver, name;
};

parsed startWith(std::vector<std::string_view> args) {
  settings::_ipv = 4;
  settings::_resolver = "system";
  settings::_addrToResolve = "www.example.com";
  testing::internal::CaptureStderr();
  startUp("kelvaro", args);
  testing::internal::GetCapturedStderr();
  return {settings::_ipv, settings::_resolver, settings::_addrToResolve};
}

}  // namespace

TEST(StartUp, StoresNameResolverAndFamily) {
  struct {
    std::vector<std::string_view> args;
    std::int64_t ipv;
    std::string_view resolver, name;
  } const cases[] = {
      {{"-H"}, 4, "system", "-h"},
      {{"+6"}, 4, "system", "+6"},
      {{"+6", "web.shop.test"}, 6, "system", "web.shop.test"},
      {{"web.shop.test", "+6"}, 6, "system", "web.shop.test"},
      {{"+4", "+6", "web.shop.test"}, 6, "system", "web.shop.test"},
      {{"a.test", "b.test"}, 4, "system", "b.test"},
      {{"+4", "+dns.resolver.test"}, 4, "https://dns.resolver.test/dns-query", "www.example.com"},
      {{"+", "web.shop.test"}, 4, "system", "web.shop.test"},
      {{"web.shop.test", "+"}, 4, "system", "+"},
      {{"+4", "-h"}, 4, "system", "-h"},
      {{"?", "web.shop.test"}, 4, "system", "web.shop.test"},
      {{"+4x", "web.shop.test"}, 4, "https://4x/dns-query", "web.shop.test"},
      {{""}, 4, "system", ""},
      {{"+6", ""}, 6, "system", ""},
      {{"\xc3\x9c.test", "+6"}, 6, "system", "\xc3\xbc.test"},
      {{"+SYSTEM", "+192.0.2.1:53", "Web.Shop.Test/x"}, 4, "192.0.2.1:53", "web.shop.test"},
  };
  for (const auto& c : cases) {
    const auto got = startWith(c.args);
    const auto row = testing::PrintToString(c.args);
    EXPECT_EQ(got.ipv, c.ipv) << row;
    EXPECT_EQ(got.resolver, c.resolver) << row;
    EXPECT_EQ(got.name, c.name) << row;
  }
}

TEST(StartUp, ShowsHelpForHelpWordsAndWrongCounts) {
  const std::vector<std::vector<std::string_view>> helpCases = {
      {}, {"?"}, {"-?"}, {"-h"}, {"-help"}, {"--help"}, {"+4", "+6", "a.test", "b.test"}};
  for (const auto& args : helpCases) {
    EXPECT_EXIT(startUp("/usr/bin/kelvaro", args), testing::ExitedWithCode(0), "USAGE")
        << testing::PrintToString(args);
  }
}

TEST(HelpText, NamesTheProgramByItsBaseName) {
  struct {
    std::string_view path, want;
  } const cases[] = {
      {"/usr/local/bin/kelvaro", "kelvaro"},
      {"./build/kelvaro//", "kelvaro"},
      {"kelvaro", "kelvaro"},
      {"", "."},
      {"///", "/"},
      {"/", "/"},
      {"a/b/", "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(baseName(c.path), c.want) << c.path;

  EXPECT_EQ(helpText("/opt/x/kel"),
            "\tKelvaro v" + settings::VERSION +
                " by Quistor\n\n"
                "\tUSAGE: PROGRAMNAME +<IPv> +<RESOLVER> <ADDRESS TO RESOLVE>\n"
                "\tEXAMPLE 1: kel +4 +dns.quad9.net www.example.com\n"
                "\tEXAMPLE 2: kel +9.9.9.9:53 https://www.example.org/\n");
  EXPECT_NE(helpText(std::nullopt).find("EXAMPLE 1: kelvaro +4"), std::string::npos);
}
