/*
 * Checks that checkQuestion accepts an answer only when it has exactly one question whose type and
 * name match the query, and otherwise returns the mismatch as text. Each answer is a 12-byte
 * header plus question bytes. It is decoded with unpackMessage and compared with a query for
 * web.shop.test. of type 1 and ID 0x4a21.
 */
#include "resolution/message/question_check.h"

#include <gtest/gtest.h>

#include <vector>

#include "resolution/message/dns_wire.h"

using namespace kelvaro;

TEST(CheckQuestion, ComparesCountTypeAndName) {
  using bytes = std::vector<std::uint8_t>;
  // ID 0x4a21, flags 0x8180, one question and no records; the cases that need a different question
  // count write their own header.
  const bytes header1{0x4a, 0x21, 0x81, 0x80, 0, 1, 0, 0, 0, 0, 0, 0};
  const bytes webShopTest{3, 'w', 'e', 'b', 4, 's', 'h', 'o', 'p', 4, 't', 'e', 's', 't', 0};
  const auto with = [](bytes message, std::initializer_list<bytes> parts) {
    for (const auto& part : parts) message.insert(message.end(), part.begin(), part.end());
    return message;
  };
  struct {
    std::string_view name;
    bytes answer;
    std::string want;  // empty: the answer matches
  } const cases[] = {
      {"same question", with(header1, {webShopTest, {0, 1, 0, 1}}), ""},
      {"letters in other case",
       with(header1,
            {{3, 'W', 'e', 'B', 4, 'S', 'H', 'O', 'P', 4, 't', 'E', 's', 'T', 0, 0, 1, 0, 1}}),
       ""},
      {"no question",
       {0x4a, 0x21, 0x81, 0x80, 0, 0, 0, 0, 0, 0, 0, 0},
       "bad question section: only 1 question allowed; got 0"},
      {"two questions",
       with({0x4a, 0x21, 0x81, 0x80, 0, 2, 0, 0, 0, 0, 0, 0},
            {webShopTest, {0, 1, 0, 1}, webShopTest, {0, 1, 0, 1}}),
       "bad question section: only 1 question allowed; got 2"},
      {"type AAAA", with(header1, {webShopTest, {0, 28, 0, 1}}),
       "bad question section: mismatched type AAAA"},
      {"type HTTPS", with(header1, {webShopTest, {0, 65, 0, 1}}),
       "bad question section: mismatched type HTTPS"},
      {"unnamed type", with(header1, {webShopTest, {0xfe, 0xed, 0, 1}}),
       "bad question section: mismatched type TYPE65261"},
      {"other name",
       with(header1, {{5, 'o', 't', 'h', 'e', 'r', 4, 't', 'e', 's', 't', 0, 0, 1, 0, 1}}),
       R"(bad question section: mismatched name "other.test.")"},
      {"parent name",
       with(header1, {{4, 's', 'h', 'o', 'p', 4, 't', 'e', 's', 't', 0, 0, 1, 0, 1}}),
       R"(bad question section: mismatched name "shop.test.")"},
  };
  // Type 1 is A, so the AAAA and HTTPS cases differ from the query only in type; a type without a
  // mnemonic is reported as TYPE and its number, 0xfeed giving TYPE65261.
  const dnsQuery query{0x4a21, "web.shop.test.", 1};
  for (const auto& c : cases) {
    const auto answer = unpackMessage(c.answer);
    ASSERT_TRUE(answer) << c.name << ": " << answer.error().text;
    // Names are compared without regard to letter case but as whole names: the parent shop.test.
    // is rejected like any other name.
    const auto got = checkQuestion(*answer->packet, query);
    EXPECT_EQ(got ? "" : got.error().text, c.want) << c.name;
  }
}
