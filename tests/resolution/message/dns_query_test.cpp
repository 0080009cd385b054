/*
 * Tests turning a name into the wire form of a DNS query. fullyQualified adds the root dot,
 * packQuery writes the header and one question with the ID it is given, and buildQuery pairs a
 * name and type with a drawn ID. The expected bytes show a 12-byte header with recursion desired
 * and one question, then the labels, the type and class 1. The refusals cover empty labels, labels
 * over 63 bytes, names over 255 bytes, bad escapes and names without the root.
 */
#include "resolution/message/dns_query.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/dns_test_bytes.h"

using namespace kelvaro;
using namespace testSupport;

TEST(FullyQualified, AddsTheDotOnlyWhenTheLastDotIsUnescaped) {
  struct {
    std::string_view in, want;
  } const cases[] = {
      {"web.shop.test", "web.shop.test."},
      {"web.shop.test.", "web.shop.test."},
      {"", "."},
      {".", "."},
      {"web\\.", "web\\.."},
      {"web\\\\.", "web\\\\."},
      {"web\\\\\\.", "web\\\\\\.."},
      {"web.shop.test:8080", "web.shop.test:8080."},
      {"web\\", "web\\."},
  };
  // A final dot counts as escaped only after an odd run of backslashes. "web\\\\." ends in an
  // escaped backslash and then a bare dot, so it is left alone. Three backslashes escape the dot,
  // so another dot is added. A trailing lone backslash also gets a dot.
  for (const auto& c : cases) EXPECT_EQ(fullyQualified(c.in), c.want) << c.in;
}

TEST(PackQuery, WritesTheExactQueryBytes) {
  struct {
    std::string_view name;
    std::uint16_t type;
    wireBytes want;
  } const cases[] = {
      {"web.shop.test.", 1, {0xbe, 0xef, 0x01, 0x00, 0,   1, 0,   0,   0,   0,   0,
                             0,    3,    'w',  'e',  'b', 4, 's', 'h', 'o', 'p', 4,
                             't',  'e',  's',  't',  0,   0, 1,   0,   1}},
      {"web.shop.test.", 28, {0xbe, 0xef, 0x01, 0x00, 0,   1, 0,   0,   0,   0,   0,
                              0,    3,    'w',  'e',  'b', 4, 's', 'h', 'o', 'p', 4,
                              't',  'e',  's',  't',  0,   0, 28,  0,   1}},
      {".", 65, {0xbe, 0xef, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 65, 0, 1}},
      {"a\\.b.test.", 65, {0xbe, 0xef, 0x01, 0x00, 0,   1,   0,   0,   0, 0, 0,  0, 3,
                           'a',  '.',  'b',  4,    't', 'e', 's', 't', 0, 0, 65, 0, 1}},
      {"\\065\\032b\\\\.", 1, {0xbe, 0xef, 0x01, 0x00, 0,   1,    0, 0, 0, 0, 0,
                               0,    4,    'A',  ' ',  'b', '\\', 0, 0, 1, 0, 1}},
      {"WEB.shop.test:8080.", 1, {0xbe, 0xef, 0x01, 0x00, 0,   1,   0,   0,   0,   0, 0,   0,
                                  3,    'W',  'E',  'B',  4,   's', 'h', 'o', 'p', 9, 't', 'e',
                                  's',  't',  ':',  '8',  '0', '8', '0', 0,   0,   1, 0,   1}},
  };
  for (const auto& c : cases) {
    // The Id of 7 in the query does not reach the wire: the second argument 0xbeef supplies the
    // first two header bytes of every expected message. Escapes become label bytes: "\\065" is
    // 'A', "\\032" a space and "\\." a dot inside a label. The ":8080" stays part of the last
    // label, making it 9 bytes.
    const auto wire = packQuery({.Id = 7, .Name = std::string(c.name), .Type = c.type}, 0xbeef);
    ASSERT_TRUE(wire) << c.name << ": " << wire.error().text;
    EXPECT_EQ(*wire, c.want) << c.name;
  }
}

TEST(PackQuery, RefusesNamesThatCannotBeEncoded) {
  const std::string label63(63, 'a');
  // 4 labels of 62 bytes and one of 2: 4*63 + 3 + 1 = 256 bytes on the wire.
  const std::string tooLong = std::string(62, 'a') + "." + std::string(62, 'b') + "." +
                              std::string(62, 'c') + "." + std::string(62, 'd') + ".ee.";
  struct {
    std::string name, want;
  } const cases[] = {
      {"web..shop.test.", "dns: empty label"},
      {".web.shop.test.", "dns: empty label"},
      {label63 + "a.test.", "dns: label length overflow"},
      {tooLong, "dns: domainname length overflow"},
      {"web\\256.test.", "dns: syntax error, bad escape sequence"},
      {"web\\.", "dns: domain must be fully qualified"},
  };
  for (const auto& c : cases) {
    // "web\\." ends in an escaped dot, so it has no root label and is refused rather than
    // qualified.
    const auto wire = packQuery({.Id = 0, .Name = c.name, .Type = 1}, 0);
    ASSERT_FALSE(wire) << c.name;
    EXPECT_EQ(wire.error().text, c.want) << c.name;
  }
  // With ".e." in place of ".ee." the name takes 4*63 + 2 + 1 = 255 bytes on the wire, the most
  // allowed. The query is then 12 header bytes, 255 name bytes and 4 bytes of type and class.
  const std::string longest = std::string(62, 'a') + "." + std::string(62, 'b') + "." +
                              std::string(62, 'c') + "." + std::string(62, 'd') + ".e.";
  const auto wire = packQuery({.Id = 0, .Name = longest, .Type = 1}, 0);
  ASSERT_TRUE(wire) << wire.error().text;
  EXPECT_EQ(wire->size(), 12 + 255 + 4);
  // A label of exactly 63 bytes packs, while one of 64 (label63 + "a") was refused above.
  EXPECT_TRUE(packQuery({.Id = 0, .Name = label63 + ".test.", .Type = 1}, 0));
}

TEST(BuildQuery, KeepsNameAndTypeAndDrawsTheId) {
  std::set<std::uint16_t> ids;
  for (int i = 0; i < 16; ++i) {
    const auto query = buildQuery("web.shop.test.", 65);
    ASSERT_TRUE(query) << query.error().text;
    EXPECT_EQ(query->Name, "web.shop.test.");
    EXPECT_EQ(query->Type, 65);
    ids.insert(query->Id);
  }
  // Sixteen draws make equal IDs by chance unlikely; the check asks only for two distinct values
  // among them.
  EXPECT_GT(ids.size(), 1u) << "sixteen equal IDs: the ID is not drawn";
}
