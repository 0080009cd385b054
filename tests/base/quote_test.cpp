#include "base/quote.h"

#include <gtest/gtest.h>

TEST(Quote, EscapesLikeTheMessageFormats) {
  struct {
    std::string_view in, want;
  } const cases[] = {
      {"", R"("")"},
      {"dns.resolver.test", R"("dns.resolver.test")"},
      {"say \"hi\"\\", R"("say \"hi\"\\")"},
      {"a\tb\nc\x1b", R"("a\tb\nc\x1b")"},
      {"\x7f", R"("\x7f")"},
      {"b\xc3\xbc" "cher", "\"b\xc3\xbc" "cher\""},
      {"\xff", R"("\xff")"},
      {"\xc2\x85", R"("\u0085")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted(c.in), c.want) << c.in;

  EXPECT_EQ(quotedChar("_"), "'_'");
  EXPECT_EQ(quotedChar("'"), R"('\'')");
  EXPECT_EQ(quotedChar("\""), "'\"'");
  EXPECT_EQ(quotedChar("\xc3\xbc"), "'\xc3\xbc'");
}

TEST(Quote, EscapesOnlyControlCharactersOfServerText) {
  EXPECT_EQ(escapeControls("Example \"Org\" \\ \xc3\xbc"), "Example \"Org\" \\ \xc3\xbc");
  EXPECT_EQ(escapeControls("a\x1b[2Jb\nc\x7f\xc2\x9b"), R"(a\x1b[2Jb\nc\x7f\u009b)");
}

TEST(Quote, DecidesWhichFieldValuesNeedQuotes) {
  EXPECT_TRUE(needsQuoting(""));
  EXPECT_TRUE(needsQuoting("a b"));
  EXPECT_TRUE(needsQuoting("a=b"));
  EXPECT_TRUE(needsQuoting("a\"b"));
  EXPECT_TRUE(needsQuoting("a\nb"));
  EXPECT_TRUE(needsQuoting("\xff"));
  EXPECT_FALSE(needsQuoting("192.0.2.53:53"));
  EXPECT_FALSE(needsQuoting("https://dns.resolver.test:443/dns-query?x"));
}
