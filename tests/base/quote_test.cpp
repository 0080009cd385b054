#include "base/quote.h"

#include <gtest/gtest.h>

using namespace kelvaro;

TEST(Quote, EscapesLikeTheMessageFormats) {
  struct {
    std::string_view in, want;
  } const cases[] = {
      {"", R"("")"},
      {"dns.resolver.test", R"("dns.resolver.test")"},
      {"say \"hi\"\\", R"("say \"hi\"\\")"},
      {"a\tb\nc\x1b", R"("a\tb\nc\x1b")"},
      {"\x7f", R"("\x7f")"},
      {"b\xc3\xbc"
       "cher",
       "\"b\xc3\xbc"
       "cher\""},
      {"\xff", R"("\xff")"},
      {"\xc2\x85", R"("\u0085")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xe2\x80\xae\xe2\x81\xa9", R"("\u202e\u2069")"},
      {"\x9b", R"("\x9b")"},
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

TEST(Quote, EscapesStrayC1BytesAndBidirectionalControls) {
  struct {
    std::string_view in, want;
  } const cases[] = {
      // Bytes 0x80 to 0x9F outside a valid sequence: CSI on an 8-bit terminal.
      {"a\x9b[2Jb", R"(a\x9b[2Jb)"},
      {"\x80\x9f", R"(\x80\x9f)"},
      {"\xc3(\x85", "\xc3(\\x85"},
      {"\xe2\x80", "\xe2\\x80"},
      // Other invalid bytes stay as they were.
      {"\xa0\xff\xc0", "\xa0\xff\xc0"},
      // The same bytes inside valid sequences are ordinary characters.
      {"\xe2\x80\x9b \xc3\xbc \xe2\x82\xac", "\xe2\x80\x9b \xc3\xbc \xe2\x82\xac"},
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\\u0080\\u009f\xc2\xa0"},
      // Embeddings, overrides and isolates; the marks and separators next to them are left alone.
      {"abc\xe2\x80\xaegnp", R"(abc\u202egnp)"},
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", R"(\u202a\u202b\u202c\u202d)"},
      {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", R"(\u2066\u2067\u2068\u2069)"},
      {"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeControls(c.in), c.want) << c.in;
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
