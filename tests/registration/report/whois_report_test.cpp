// The registration report printed from decoded records.
#include "registration/report/whois_report.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "registration/record/whois_decode.h"
#include "registration/report/local_time.h"
#include "registration/report/vcard_text.h"
#include "support/failing_allocation.h"

using namespace kelvaro;

namespace {

// Decodes a body and joins its report lines, each of which carries its own line end. A failed
// decode comes back as text, so the mismatch message shows the decoder's error instead of stopping
// the loop.
std::string reportOf(std::string_view body) {
  const auto record = decodeWhois(body);
  if (!record) return "decoding failed: " + record.error().text;
  std::string text;
  for (const auto& line : whoisReportLines(*record)) text += line;
  return text;
}

}  // namespace

TEST(WhoisReport, PrintsTheLinesOfTheFieldsThatAreSet) {
  const scopedTz zone("UTC");
  struct {
    // Every report starts with a blank line, as the empty record shows. The registration case
    // picks the 2009 date because only an exact lower-case "registration" matches and the first
    // match wins, so "Registration", " registration" and the later 2010 event are passed over.
    std::string_view name, body, want;
  } const cases[] = {
      {"empty record", "{}", "\n"},
      {"country only", R"({"country":"US"})", "\nCountry:\tUS\n"},
      {"network lines in their order",
       R"({"country":"US","type":"ALLOCATION","name":"NET","handle":"NET-1"})",
       "\nHandle:\t\tNET-1\nName:\t\tNET\nNet Type:\tALLOCATION\nCountry:\tUS\n"},
      {"first registration event only",
       R"({"events":[{"eventAction":"Registration","eventDate":"2001-01-01T00:00:00Z"},
                     {"eventAction":" registration","eventDate":"2002-01-01T00:00:00Z"},
                     {"eventAction":"last changed","eventDate":"2003-01-01T00:00:00Z"},
                     {"eventAction":"registration","eventDate":"2009-02-18T12:22:04Z"},
                     {"eventAction":"registration","eventDate":"2010-01-01T00:00:00Z"}]})",
       "\nRegistration:\t18 Feb 2009 12:22:04 UTC\n"},
      {"unreadable date printed raw",
       R"({"events":[{"eventAction":"registration","eventDate":"2009-02-30T12:22:04+01:00"}]})",
       "\nRegistration:\t2009-02-30T12:22:04\n"},
      {"entities numbered by position",
       R"({"entities":[{},{"handle":"H1","vcardArray":["vcard"]},
                       {"vcardArray":["vcard",{"fn":"x"}]},{"handle":"H3"}]})",
       "\nEntity 0:\nEntity 1:\n\tHandle:\t\tH1\nEntity 2:\nEntity 3:\n\tHandle:\t\tH3\n"},
      {"full names and organisations in property order",
       R"({"entities":[{"handle":"E","vcardArray":["vcard",[["version",{},"text","4.0"],
           ["org",{},"text","Org A"],["fn",{},"text","Person"],["fn",{},"text",""],
           ["FN",{},"text","upper"],["fn",{},"text"],"fn",["kind",{},"text","org"],
           ["org",{},"text",["Example Org","Unit 7"],"ignored"],["fn",{},"text",null]],["ignored"]]}]})",
       "\nEntity 0:\n\tHandle:\t\tE\n\tOrganization:\tOrg A\n\tFull Name:\tPerson\n"
       "\tOrganization:\t[Example Org Unit 7]\n\tFull Name:\t(null)\n"},
      {"control characters from the server are escaped",
       "{\"handle\":\"A\\u001b[2J\",\"name\":\"x\\nCountry:\\tZZ\",\"country\":\"\\u0085\","
       "\"entities\":[{\"handle\":\"\\t\",\"vcardArray\":[\"vcard\",[[\"fn\",{},\"text\",\"\\r\"]]]"
       "}],"
       "\"events\":[{\"eventAction\":\"registration\",\"eventDate\":\"\\u001b]0;x\"}]}",
       "\nHandle:\t\tA\\x1b[2J\nName:\t\tx\\nCountry:\\tZZ\nCountry:\t\\u0085\n"
       "Registration:\t\\x1b]0;x\nEntity 0:\n\tHandle:\t\t\\t\n\tFull Name:\t\\r\n"},
  };
  // In the vCard case, only lower-case fn and org properties that carry a value print. The empty
  // name, the three-element one, the bare string and the upper-case FN give nothing, while a null
  // value prints as (null) and an array value prints through vcardText.
  for (const auto& c : cases) EXPECT_EQ(reportOf(c.body), c.want) << c.name;
}

TEST(VCardText, MarksValuesThatAreNoText) {
  // As deep as decoding keeps values: printing them must not take a stack frame per level.
  const std::size_t deep = 9990;
  // Builds 9990 nested objects around the number 1, each with the single name k.
  std::string deepObject = "1";
  for (std::size_t i = 0; i < deep; ++i) deepObject = R"({"k":)" + deepObject + "}";
  std::string deepUnordered = "[]";
  std::string deepSorted = "[]";
  // Half as many levels each hold two names: out of order in deepUnordered, and in the sorted
  // order the printer gives in deepSorted.
  for (std::size_t i = 0; i < deep / 2; ++i) {
    deepUnordered = R"({"b":0,"a":)" + deepUnordered + "}";
    deepSorted = R"({"a":)" + deepSorted + R"(,"b":0})";
  }
  struct {
    // Strings print bare. Lists print in brackets with one blank between elements, so an empty
    // string leaves two blanks together. Scalars print as tagged words, and objects as compact
    // JSON with names sorted and a repeated name keeping its last value. Numbers: 1e21 becomes
    // 1e+21, out-of-range 1e400 keeps its text, 1e-999999999 becomes 0 and a 20-digit integer
    // loses digits. Inside an object, 1E99999 stays as written while 2.50 becomes 2.5.
    std::string json, want;
  } const cases[] = {
      {R"("Example Org")", "Example Org"},
      {R"(["Example Org","Unit 7"])", "[Example Org Unit 7]"},
      {R"(["","Unit 7",""])", "[ Unit 7 ]"},
      {R"(["a",["b",null],12,true])", "[a [b (null)] (number 12) (bool true)]"},
      {"[]", "[]"},
      {"12", "(number 12)"},
      {"-0.5", "(number -0.5)"},
      {"1e21", "(number 1e+21)"},
      {"false", "(bool false)"},
      {"null", "(null)"},
      {"1e400", "(number 1e400)"},
      {"[-1e400,1e-999999999,12345678901234567890]",
       "[(number -1e400) (number 0) (number 1.2345678901234567e+19)]"},
      {R"({"b":[1,"x"],"a":{}})", R"((object {"a":{},"b":[1,"x"]}))"},
      {R"({"b":1,"\n":[1E99999,2.50],"A":true,"b":{"z":null,"y":"\u0085"}})",
       R"((object {"\n":[1E99999,2.5],"A":true,"b":{"y":")"
       "\u0085"
       R"(","z":null}}))"},
      {R"([{"":[null,"\n"]}])", R"([(object {"":[null,"\n"]})])"},
      {R"([{"a":1,"c":2,"b":{"y":0,"x":1}},"after",{"a":1,"a":{"b":[2]}},{}])",
       R"([(object {"a":1,"b":{"x":1,"y":0},"c":2}) after (object {"a":{"b":[2]}}) (object {})])"},
      {R"({"b":{"d":1,"c":[{"f":1,"e":2},{"g":1}]},"a":[{"y":[{"q":1,"p":2}],"x":2}]})",
       R"((object {"a":[{"x":2,"y":[{"p":2,"q":1}]}],"b":{"c":[{"e":2,"f":1},{"g":1}],"d":1}}))"},
      {std::string(deep, '[') + std::string(deep, ']'),
       std::string(deep, '[') + std::string(deep, ']')},
      {deepObject, "(object " + deepObject + ")"},
      {deepUnordered, "(object " + deepSorted + ")"},
  };
  for (const auto& c : cases) {
    const auto record =
        decodeWhois(R"({"entities":[{"vcardArray":[)" + std::string(c.json) + "]}]}");
    // Inputs are cut to 80 characters in messages because the deep cases run to tens of thousands.
    ASSERT_TRUE(record.has_value()) << c.json.substr(0, 80);
    EXPECT_EQ(vcardText(record->Entities[0].VCardArray[0].Text), c.want) << c.json.substr(0, 80);
  }
}

// Printing reads each byte of the kept text a few times at most, however deep the value: finding
// where a nested element ends must not scan it again at every level.
TEST(VCardText, ReadsItsTextAFewTimesWhateverItsNesting) {
  const std::size_t deep = 9990;
  // Wraps inner in levels copies of open and close: nest(2, "[", "1", "]") gives [[1]].
  const auto nest = [](std::size_t levels, std::string_view open, std::string_view inner,
                       std::string_view close) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += open;
    text += inner;
    for (std::size_t i = 0; i < levels; ++i) text += close;
    return text;
  };
  std::string wide = "[";
  for (int i = 0; i < 3000; ++i) wide += R"("a",[1,{"k":null}],)";
  wide += "true]";
  std::string wideObject = "{";
  // Names repeat, since i % 700 yields only 700 of them, and each inner object lists b before a.
  // Printing therefore has to resolve duplicates and sort at once across 3000 members.
  for (int i = 3000; i > 0; --i)
    wideObject += fmt::format(R"("k{}":[{{"b":{},"a":0}}],)", i % 700, i);
  wideObject += R"("":0})";
  struct {
    std::string_view name;
    std::string json;
  } const cases[] = {
      {"lists", nest(deep, "[", R"("a")", "]")},
      {"lists with texts beside", nest(deep, R"(["x",)", "[]", R"(,"y"])")},
      {"objects in name order", nest(deep, R"({"k":)", "1", "}")},
      {"objects out of name order", nest(deep / 2, R"({"b":0,"a":)", "[]", "}")},
      {"objects in lists", nest(deep / 2, R"([{"b":[],"a":)", "0", "}]")},
      {"one wide list", wide},
      {"one wide object", wideObject},
  };
  for (const auto& c : cases) {
    const auto record = decodeWhois(R"({"entities":[{"vcardArray":[)" + c.json + "]}]}");
    ASSERT_TRUE(record.has_value()) << c.name;
    const std::string kept = record->Entities[0].VCardArray[0].Text;
    // The sink ignores the pieces. What is measured is writeVcardText's return, the number of
    // bytes it read.
    const std::size_t read = writeVcardText(kept, [](std::string_view) {});
    EXPECT_GE(read, kept.size()) << c.name;
    // The count must fall between one and three reads per byte of the kept text.
    EXPECT_LE(read, 3 * kept.size()) << c.name;
  }
}

// A value far longer than the pieces it is written in comes out whole, its characters of several
// bytes never cut and its control characters escaped wherever a piece ends.
TEST(WhoisReport, PrintsALongValueWhole) {
  std::string elements;
  std::string want = "[";
  // Every third element (i = 0, 3, 6 …) is U+0085, which must print escaped. The others are two-
  // and three-byte characters that a cut between pieces would split.
  for (int i = 0; i < 40000; ++i) {
    elements += i == 0 ? "" : ",";
    elements += i % 3 == 0 ? R"("\u0085")" : R"("é€")";
    want += i == 0 ? "" : " ";
    want += i % 3 == 0 ? "\\u0085" : "é€";
  }
  want += "]";
  const std::string body =
      R"({"entities":[{"vcardArray":["vcard",[["fn",{},"text",[)" + elements + "]]]]}]}";
  EXPECT_EQ(reportOf(body), "\nEntity 0:\n\tFull Name:\t" + want + "\n");
}

// Running out of memory at any allocation of the printed report ends it with an error that says
// so: the lines printed before stay, a line cut in its middle among them, and no line is changed or
// left out before them.
TEST(WhoisReport, AllocationThatFailsAnywhereLeavesTheLinesBeforeIt) {
  // When allocations cannot be made to fail, as in sanitized builds, the test is skipped.
  if (!testSupport::allocationsCanFail()) GTEST_SKIP() << "sanitized build";
  const scopedTz zone("UTC");
  const auto record = decodeWhois(
      R"({"handle":"NET-1","name":"NET","type":"ALLOCATION","country":"US",
          "events":[{"eventAction":"registration","eventDate":"2009-02-18T12:22:04Z"}],
          "entities":[{"handle":"E1","vcardArray":["vcard",[["fn",{},"text","Person"],
            ["org",{},"text",["Example Org","Unit 7"]],["fn",{},"text",{"b":1,"a":[2,3]}]]]},
                      {"handle":"E2"}]})");
  ASSERT_TRUE(record) << record.error().text;
  std::string full;
  // The whole report, built once with no failure, is the reference every run is held to.
  for (const auto& line : whoisReportLines(*record)) full += line;
  testSupport::failEachAllocation(
      [&]() -> Result<void> {
        printWhoisReport(*record);
        return {};
      },
      [&](const testSupport::allocationRun<void>& run) {
        // A run that succeeded must print the whole report exactly.
        if (run.result) {
          EXPECT_EQ(run.printed, full) << run.name();
          return;
        }
        // A failed run must report running out of memory. What it printed must be a prefix of the
        // full report, a line cut in its middle included.
        EXPECT_TRUE(testSupport::saysOutOfMemory(run.result.error()))
            << run.name() << ": " << run.result.error().text;
        EXPECT_TRUE(full.starts_with(run.printed)) << run.name() << "\n" << run.printed;
      });
}
