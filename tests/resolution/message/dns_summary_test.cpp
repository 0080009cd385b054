/*
 * Tests how a decoded DNS response is reduced to the QR and Z flags and one address entry per
 * answer record. It also tests picking one address from that summary, the JSON form of a whole
 * message, and reading a summary back from JSON. Responses are assembled from header, question and
 * record bytes, unpacked with unpackMessage and summarized. summaryLine flattens the result into
 * one string, so each case compares a single value. Entries keep answer order, a record with no
 * address gives an empty entry, and records outside the answer section give none.
 */
#include "resolution/message/dns_summary.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "resolution/message/dns_json.h"
#include "resolution/message/dns_wire.h"
#include "support/dns_test_bytes.h"

using namespace kelvaro;
using namespace testSupport;

namespace {

// The summary as one line: the two flags, then each answer as [A|AAAA].
std::string summaryLine(const dnsResponse& summary) {
  // Each flag becomes "1" or "0", so a response with QR set and Z clear starts "Response=1
  // Zero=0". An entry with neither address, such as a CNAME, shows as "[|]".
  std::string line = std::string("Response=") + (summary.Response ? "1" : "0") +
                     " Zero=" + (summary.Zero ? "1" : "0");
  for (const auto& answer : summary.Answer) line += " [" + answer.A + "|" + answer.AAAA + "]";
  return line;
}

// The two failures get different prefixes, so a case can tell a message that does not decode from
// one whose summary fails.
std::string summaryLineOf(const wireBytes& wire) {
  const auto message = unpackMessage(wire);
  if (!message) return "undecodable: " + message.error().text;
  const auto summary = summarizeResponse(*message);
  if (!summary) return "error: " + summary.error().text;
  return summaryLine(*summary);
}

// The header carries the given flags, one question and the given answer count. The question is
// web.shop.test. of type A. Records are appended as passed, so the count and the records need not
// agree.
wireBytes addressResponse(std::uint16_t flags, std::uint16_t answers,
                          std::initializer_list<wireBytes> records) {
  auto out = join({header(flags, 1, answers), question(webShopTest, typeA)});
  for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// The label "cdn" followed by a compression pointer to offset 0x10 = 16. That offset lies past the
// 12-byte header and the 4 bytes of the label "web" of the question name. It therefore names
// cdn.shop.test., as the JSON test below shows.
const wireBytes cdnOwner = {3, 'c', 'd', 'n', 0xc0, 0x10};
const wireBytes ipv6Doc1 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

}  // namespace

TEST(SummarizeResponse, ReadsTheFlagsAndOneEntryPerAnswer) {
  struct {
    std::string_view name;
    wireBytes wire;
    std::string_view want;
  } const cases[] = {
      {"CNAME, then A of its target",
       addressResponse(0x8180, 2,
                       {record(questionName, typeCname, cdnShopTest),
                        record(cdnOwner, typeA, {192, 0, 2, 10})}),
       "Response=1 Zero=0 [|] [192.0.2.10|]"},
      {"two A records keep their order",
       addressResponse(0x8180, 2,
                       {record(questionName, typeA, {192, 0, 2, 20}),
                        record(questionName, typeA, {192, 0, 2, 10})}),
       "Response=1 Zero=0 [192.0.2.20|] [192.0.2.10|]"},
      {"AAAA before A",
       addressResponse(0x8180, 2,
                       {record(questionName, typeAaaa, ipv6Doc1),
                        record(questionName, typeA, {192, 0, 2, 10})}),
       "Response=1 Zero=0 [|2001:db8::1] [192.0.2.10|]"},
      {"empty A data, then A",
       addressResponse(
           0x8180, 2,
           {record(questionName, typeA, {}), record(questionName, typeA, {192, 0, 2, 10})}),
       "Response=1 Zero=0 [|] [192.0.2.10|]"},
      {"empty AAAA data", addressResponse(0x8180, 1, {record(questionName, typeAaaa, {})}),
       "Response=1 Zero=0 [|]"},
      {"A of another class",
       addressResponse(0x8180, 1, {record(questionName, typeA, {192, 0, 2, 7}, 3)}),
       "Response=1 Zero=0 [192.0.2.7|]"},
      {"QR clear", addressResponse(0x0100, 1, {record(questionName, typeA, {192, 0, 2, 10})}),
       "Response=0 Zero=0 [192.0.2.10|]"},
      {"Z set", addressResponse(0x81c0, 1, {record(questionName, typeA, {192, 0, 2, 10})}),
       "Response=1 Zero=1 [192.0.2.10|]"},
      {"NXDOMAIN without answers", addressResponse(0x8183, 0, {}), "Response=1 Zero=0"},
      {"addresses outside the answer section",
       join({header(0x8180, 1, 0, 1, 1), question(webShopTest, typeA),
             record(questionName, typeA, {192, 0, 2, 1}),
             record(questionName, typeA, {192, 0, 2, 2})}),
       "Response=1 Zero=0"},
  };
  // 0x81c0 differs from 0x8180 only in bit 0x0040, the Z bit. In "addresses outside the answer
  // section", the header counts one authority and one additional record, and neither yields an
  // entry.
  for (const auto& c : cases) EXPECT_EQ(summaryLineOf(c.wire), c.want) << c.name;
}

TEST(SummarizeResponse, WritesAaaaAddressesInTheirShortestForm) {
  struct {
    wireBytes address;
    std::string_view want;
  } const cases[] = {
      {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, "2001:db8::1:0:0:1"},
      {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, "2001:db8:0:1::1"},
      {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, "2001:db8:0:1:1:1:1:1"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 10}, "192.0.2.10"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "::"},
  };
  // The longest run of zero groups becomes "::", and the first run wins a tie. For example,
  // 2001:db8:0:0:1:0:0:1 becomes 2001:db8::1:0:0:1. A lone zero group stays "0", and an address
  // under ::ffff: is written in dotted IPv4 form.
  for (const auto& c : cases) {
    const auto line =
        summaryLineOf(addressResponse(0x8180, 1, {record(questionName, typeAaaa, c.address)}));
    EXPECT_EQ(line, "Response=1 Zero=0 [|" + std::string(c.want) + "]") << c.want;
  }
}

TEST(ReturnSingularIP, TakesTheFirstAddressOfTheFamilyInAnswerOrder) {
  struct {
    std::string_view name;
    std::vector<dnsAnswer> answers;
    std::int64_t ipv;
    std::string_view want;
  } const cases[] = {
      {"first of two A", {{"192.0.2.20", ""}, {"192.0.2.10", ""}}, 4, "192.0.2.20"},
      {"A after AAAA", {{"", "2001:db8::1"}, {"192.0.2.10", ""}}, 4, "192.0.2.10"},
      {"AAAA after A", {{"192.0.2.10", ""}, {"", "2001:db8::1"}}, 6, "2001:db8::1"},
      {"only A for family 6", {{"192.0.2.10", ""}}, 6, ""},
      {"empty entries are passed over", {{"", ""}, {"192.0.2.10", ""}}, 4, "192.0.2.10"},
      {"no answers", {}, 4, ""},
  };
  // Family 4 takes the first non-empty A and family 6 the first non-empty AAAA, in answer order.
  // When there is none, the result is an empty string.
  for (const auto& c : cases) {
    dnsResponse response;
    response.Response = true;
    response.Answer = c.answers;
    EXPECT_EQ(returnSingularIP(response, c.ipv), c.want) << c.name;
  }
}

TEST(MessageJson, NamesTheMembersInOrder) {
  const auto message = unpackMessage(addressResponse(
      0x8180, 2,
      {record(questionName, typeCname, cdnShopTest), record(cdnOwner, typeA, {192, 0, 2, 10})}));
  ASSERT_TRUE(message) << message.error().text;
  const auto text = messageJson(*message);
  ASSERT_TRUE(text) << text.error().text;
  // Ordered JSON keeps the members in the order the text gives them, so the list of keys checks
  // the order as well as the names.
  const auto object = nlohmann::ordered_json::parse(*text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Id", "Response", "Opcode", "Authoritative",
                                            "Truncated", "RecursionDesired", "RecursionAvailable",
                                            "Zero", "AuthenticatedData", "CheckingDisabled",
                                            "Rcode", "Question", "Answer", "Ns", "Extra"}));
  // With no authority records, Ns is null rather than an empty array. The CNAME answer carries its
  // target as Rdata, while the A answer carries an A member.
  EXPECT_TRUE(object["Ns"].is_null());
  EXPECT_EQ(
      object["Answer"][0].dump(),
      R"({"Hdr":{"Name":"web.shop.test.","Rrtype":5,"Class":1,"Ttl":300},"Rdata":"cdn.shop.test."})");
  EXPECT_EQ(object["Answer"][1].dump(),
            R"({"Hdr":{"Name":"cdn.shop.test.","Rrtype":1,"Class":1,"Ttl":300},"A":"192.0.2.10"})");

  // A response without answers gives a null Answer in the same way.
  const auto empty = unpackMessage(addressResponse(0x8180, 0, {}));
  ASSERT_TRUE(empty);
  const auto emptyText = messageJson(*empty);
  ASSERT_TRUE(emptyText);
  EXPECT_TRUE(nlohmann::json::parse(*emptyText)["Answer"].is_null());
}

TEST(SummaryFromJson, MatchesMemberNamesWithoutRegardToCase) {
  struct {
    std::string_view name, json, want;
  } const cases[] = {
      {"any letter case",
       R"({"response":true,"ZERO":true,"answer":[{"a":"192.0.2.1","Aaaa":"::1"},null]})",
       "Response=1 Zero=1 [192.0.2.1|::1] [|]"},
      {"exact name first", R"({"response":false,"Response":true,"rESPONSE":false})",
       "Response=1 Zero=0"},
      {"unknown members and nulls", R"({"Extra":5,"Answer":null,"Zero":null,"Hdr":{}})",
       "Response=0 Zero=0"},
      {"truth value of the wrong kind", R"({"Response":"yes"})",
       "error: cannot read string Response as a truth value"},
      {"address of the wrong kind", R"({"Answer":[{"A":4}]})",
       "error: cannot read number A as a text"},
      {"no object", "[1]", "error: cannot read array message as an object"},
  };
  // Member names match in any letter case, but an exact match wins wherever it stands:
  // "Response":true beats the lowercase and mixed-case duplicates on either side. Unknown members
  // are ignored, and nulls leave the default false or empty. A null answer item becomes an empty
  // entry, and a value of the wrong JSON kind is refused with its kind and member named.
  for (const auto& c : cases) {
    const auto summary = summaryFromJson(std::string(c.json));
    EXPECT_EQ(summary ? summaryLine(*summary) : "error: " + summary.error().text, c.want) << c.name;
  }
  // Text that is not JSON fails with the parse error of the JSON library, checked only by its
  // prefix.
  const auto broken = summaryFromJson("{");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().text.starts_with("[json.exception.parse_error"))
      << broken.error().text;
}
