// Decoding of response bodies: what is kept, what is skipped, and the messages for bodies that
// must be refused.
#include "registration/record/whois_decode.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace kelvaro;

namespace {

// One line per field, so that a failing row shows what differs.
std::string describe(const whoisRecord& record) {
  std::string text = "handle=" + record.Handle + " country=" + record.Country +
                     " name=" + record.Name + " type=" + record.Type + "\n";
  for (const auto& event : record.Events) {
    text += "event " + event.EventAction + " @ " + event.EventDate + "\n";
  }
  for (const auto& entity : record.Entities) {
    text += "entity " + entity.Handle;
    for (const auto& value : entity.VCardArray) text += " " + value.value().dump();
    text += "\n";
  }
  return text;
}

}  // namespace

TEST(DecodeWhois, KeepsTheNetworkFieldsAndSkipsTheRest) {
  struct {
    std::string name, body, want;
  } const cases[] = {
      {"typical network",
       R"({"rdapConformance":["rdap_level_0"],"objectClassName":"ip network","handle":"NET-192-0-2-0-1",
           "startAddress":"192.0.2.0","endAddress":"192.0.2.255","ipVersion":"v4","name":"TEST-NET-1",
           "type":"ASSIGNMENT","country":"US","status":["active"],"remarks":[{"description":["x"]}],
           "events":[{"eventAction":"last changed","eventDate":"2020-01-01T00:00:00Z"},
                     {"eventAction":"registration","eventDate":"2009-02-18T12:22:04Z"}],
           "entities":[{"handle":"IANA","roles":["registrant"],"entities":[{"handle":"NESTED"}],
                        "vcardArray":["vcard",[["version",{},"text","4.0"],["fn",{},"text","IANA"]]]}]})",
       "handle=NET-192-0-2-0-1 country=US name=TEST-NET-1 type=ASSIGNMENT\n"
       "event last changed @ 2020-01-01T00:00:00Z\nevent registration @ 2009-02-18T12:22:04Z\n"
       "entity IANA \"vcard\" [[\"version\",{},\"text\",\"4.0\"],[\"fn\",{},\"text\",\"IANA\"]]\n"},
      {"error object of a 404", R"({"errorCode":404,"title":"Not Found","description":["none"]})",
       "handle= country= name= type=\n"},
      {"top-level null", " null ", "handle= country= name= type=\n"},
      {"null members", R"({"handle":null,"events":null,"entities":[null,{"vcardArray":null}]})",
       "handle= country= name= type=\nentity \nentity \n"},
      {"null event", R"({"events":[null,{"eventAction":"a"}]})",
       "handle= country= name= type=\nevent  @ \nevent a @ \n"},
      {"members in any letter case",
       R"({"HANDLE":"h","Country":"c","nAmE":"n","TYPE":"t","EVENTS":[{"EVENTACTION":"a","eventdate":"d"}],
           "Entities":[{"Handle":"e","VCARDARRAY":[1]}]})",
       "handle=h country=c name=n type=t\nevent a @ d\nentity e 1.0\n"},
      {"simple case folding: long s and Kelvin sign",
       "{\"event\xc5\xbf\":[{\"eventAction\":\"a\"}]}",
       "handle= country= name= type=\nevent a @ \n"},
      {"dotted capital I folds to no ASCII letter", "{\"ent\xc4\xb0ties\":[{}],\"handle\":\"h\"}",
       "handle=h country= name= type=\n"},
      {"later member wins", R"({"handle":"a","handle":"b","events":[{}],"events":[]})",
       "handle=b country= name= type=\n"},
      {"escapes and surrogate pairs", R"({"handle":"\u00e9\ud83d\ude00\n\"\\\/"})",
       "handle=\xc3\xa9\xf0\x9f\x98\x80\n\"\\/ country= name= type=\n"},
      {"lone surrogates become U+FFFD",
       R"({"handle":"\ud800x\udc00\ud800\u0041","name":"\\ud800"})",
       "handle=\xef\xbf\xbdx\xef\xbf\xbd\xef\xbf\xbd"
       "A country= name=\\ud800 type=\n"},
      {"invalid UTF-8 kept and skipped",
       "{\"handle\":\"a\xff\xc3(\",\"remarks\":[\"\xed\xa0\x80\"]}",
       "handle=a\xef\xbf\xbd\xef\xbf\xbd( country= name= type=\n"},
      {"every kind of vCard element",
       R"({"entities":[{"vcardArray":["vcard",12.5,-3,18446744073709551615,true,null,
           {"k":[{}],"b":"\"\\\u0001é","k":[null,-0.0]},[]]}]})",
       "handle= country= name= type=\nentity  \"vcard\" 12.5 -3.0 1.8446744073709552e+19 true null "
       "{\"b\":\"\\\"\\\\\\u0001é\",\"k\":[null,-0.0]} []\n"},
      {"deep nesting in a skipped member",
       "{\"x\":" + std::string(9000, '[') + std::string(9000, ']') + "}",
       "handle= country= name= type=\n"},
  };
  for (const auto& c : cases) {
    const auto record = decodeWhois(c.body);
    ASSERT_TRUE(record.has_value()) << c.name << ": " << record.error().text;
    EXPECT_EQ(describe(*record), c.want) << c.name;
  }
}

// A number beyond the range of a double is judged only where a field takes it (see
// RefusesBodiesThatDoNotFitTheRecord): a member that fills no field is skipped whatever it holds,
// and a vCard value keeps the number as written (the integer -0 in its shortest form, 0, which the
// report prints as such).
TEST(DecodeWhois, KeepsOrSkipsNumbersBeyondADouble) {
  const auto record = decodeWhois(
      R"({"links":[{"x":1e400}],"port43":-1e400,"x-ext":{"n":[1e99999]},"handle":"h",
          "entities":[{"roles":[1e400],"vcardArray":["vcard",[["fn",{},"text",-1e400]],1E99999,
                                                     -0,-0.0,-0e0]}]})");
  ASSERT_TRUE(record.has_value()) << record.error().text;
  EXPECT_EQ(record->Handle, "h");
  ASSERT_EQ(record->Entities.size(), 1U);
  EXPECT_EQ(record->Entities[0].VCardArray.Text,
            R"("vcard",[["fn",{},"text",-1e400]],1E99999,0,-0.0,-0e0)");
}

TEST(DecodeWhois, ReadsABodyInPieces) {
  const std::string body = R"({"handle":"é-ab","events":[{"eventAction":"registration"}]})";
  std::vector<std::string_view> pieces;
  for (std::size_t i = 0; i < body.size(); ++i)
    pieces.push_back(std::string_view(body).substr(i, 1));
  const auto record = decodeWhois(pieces);
  ASSERT_TRUE(record.has_value()) << record.error().text;
  EXPECT_EQ(record->Handle, "é-ab");
  ASSERT_EQ(record->Events.size(), 1U);
}

// Long runs of plain ASCII are read in blocks: any cut into pieces, and a fault inside or right
// after such a run, reads as for the whole body.
TEST(DecodeWhois, PieceSizesDoNotChangeTheResult) {
  const std::string longName = "name-" + std::string(40, 'x') + "-end";
  const std::string bodies[] = {
      R"({"handle":")" + longName + R"(","name":"é\u00e9\n)" + longName + R"(","country":"ZZ"})",
      R"({"handle":")" + longName + R"(","country":"ZZ","type":tru})",
      R"({"handle":")" + longName + R"(","country":"ZZ"}                     x)",
      R"({"name":)" + std::string(30, ' ') + R"(nul})",
      "{\"handle\":\"" + longName + "\xff\"}",
      "{\"entities\":[{\"vcardArray\":[\"\xc3\xa9\\u00e9\\ud83d\\ude00\\ud800x\\\\\",1e400,"
      "{\"k\\\"\\t\":\"\\/\xff\xe2\x82\"}]}],\"x-ext\":\"" +
          longName + "\\ud800\\u0041\"}",
      "{\"remarks\":\"" + longName + "\x01\"}",
      "{\"remarks\":\"" + longName + "\\u12g4\"}",
      "{\"handle\":\"" + longName + "\\q\"}",
      "{\"handle\":\"" + longName,
  };
  for (const auto& body : bodies) {
    const auto whole = decodeWhois(body);
    const std::string want = whole ? describe(*whole) : "error: " + whole.error().text;
    for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{16},
                                   std::size_t{17}, std::size_t{33}}) {
      std::vector<std::string_view> pieces;
      for (std::size_t at = 0; at < body.size(); at += size) {
        pieces.push_back(std::string_view(body).substr(at, size));
        if (size == 7) pieces.emplace_back();  // empty pieces are passed over
      }
      const auto record = decodeWhois(pieces);
      EXPECT_EQ(record ? describe(*record) : "error: " + record.error().text, want)
          << body << " in pieces of " << size;
    }
  }
  EXPECT_EQ(describe(*decodeWhois(bodies[0])),
            "handle=" + longName + " country=ZZ name=éé\n" + longName + " type=\n");
  EXPECT_EQ(decodeWhois(bodies[1]).error().text,
            "invalid character '}' in literal true (expecting 'e')");
  EXPECT_EQ(decodeWhois(bodies[3]).error().text,
            "invalid character '}' in literal null (expecting 'l')");
  const auto kept = decodeWhois(bodies[5]);
  ASSERT_TRUE(kept.has_value()) << kept.error().text;
  EXPECT_EQ(kept->Entities[0].VCardArray.Text,
            "\"\xc3\xa9\xc3\xa9\xf0\x9f\x98\x80\xef\xbf\xbdx\\\\\",1e400,"
            "{\"k\\\"\\t\":\"/\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"}");
  EXPECT_EQ(decodeWhois(bodies[6]).error().text, "invalid character '\\x01' in string literal");
  EXPECT_EQ(decodeWhois(bodies[7]).error().text,
            "invalid character 'g' in \\u hexadecimal character escape");
  EXPECT_EQ(decodeWhois(bodies[8]).error().text, "invalid character 'q' in string escape code");
  EXPECT_EQ(decodeWhois(bodies[9]).error().text, "unexpected end of JSON input");
}

// A received body of several blocks, with many entities whose jCards are long and hold escapes
// and characters of several bytes that fall across block ends, decodes as the same body whole,
// and its blocks are released.
TEST(DecodeWhois, ReadsALargeReceivedBody) {
  std::string body = R"({"handle":"NET-1","entities":[)";
  constexpr int entities = 5000;
  for (int i = 0; i < entities; ++i) {
    if (i > 0) body += ',';
    body += R"({"handle":"E-)" + std::to_string(i) + R"(","roles":["registrant"],"vcardArray":)" +
            R"(["vcard",[["version",{},"text","4.0"],["fn",{},"text","Person \u00e9 )" +
            std::to_string(i) + R"("],["adr",{"label":")" +
            std::string(static_cast<std::size_t>(i % 700), 'x') +
            R"(\n\"Zürich\" €"},"text",["","","Street 1","Town",null,12345,true]]]]})";
  }
  body += "]}";
  bodyBuffer received;
  for (std::size_t at = 0; at < body.size(); at += 1000) {
    received.append(std::string_view(body).substr(at, 1000));
  }
  ASSERT_GT(received.pieces().size(), 10U);

  const auto record = decodeWhois(received);
  ASSERT_TRUE(record.has_value()) << record.error().text;
  const auto whole = decodeWhois(body);
  ASSERT_TRUE(whole.has_value()) << whole.error().text;
  EXPECT_EQ(describe(*record), describe(*whole));
  ASSERT_EQ(record->Entities.size(), static_cast<std::size_t>(entities));
  for (const int i : {0, 1, 699, 1777, entities - 1}) {
    const auto& entity = record->Entities[static_cast<std::size_t>(i)];
    EXPECT_EQ(entity.Handle, "E-" + std::to_string(i));
    ASSERT_EQ(entity.VCardArray.size(), 2U);
    const nlohmann::json properties = entity.VCardArray[1].value();
    ASSERT_EQ(properties.size(), 3U);
    EXPECT_EQ(properties[1][3], "Person \u00e9 " + std::to_string(i));
    EXPECT_EQ(properties[2][1]["label"],
              std::string(static_cast<std::size_t>(i % 700), 'x') + "\n\"Z\u00fcrich\" \u20ac");
    EXPECT_EQ(properties[2][3].dump(), R"(["","","Street 1","Town",null,12345.0,true])");
  }
  for (const auto piece : received.pieces()) EXPECT_TRUE(piece.empty());
}

TEST(DecodeWhois, RefusesBodiesThatDoNotFitTheRecord) {
  struct {
    std::string body, want;
  } const cases[] = {
      {"<!DOCTYPE html><html></html>", "invalid character '<' looking for beginning of value"},
      {"{} x", "invalid character 'x' after top-level value"},
      {"{}{}", "invalid character '{' after top-level value"},
      {"null 12", "invalid character '1' after top-level value"},
      {"", "unexpected end of JSON input"},
      {"  \n ", "unexpected end of JSON input"},
      {R"({"handle":"a")", "unexpected end of JSON input"},
      {R"({"handle":"a)", "unexpected end of JSON input"},
      {R"({"handle":tr)", "unexpected end of JSON input"},
      {"\xef\xbb\xbf{}", "invalid character '\\ufeff' looking for beginning of value"},
      {R"({"a" 1})", "invalid character '1' after object key"},
      {R"({"a":1 "b":2})", "invalid character '\"' after object key:value pair"},
      {R"({"a":01})", "invalid character '1' after object key:value pair"},
      {R"({"a":[1 2]})", "invalid character '2' after array element"},
      {R"({"a":[1,]})", "invalid character ']' looking for beginning of value"},
      {R"({"a":1,})", "invalid character '}' looking for beginning of object key string"},
      {R"({1:2})", "invalid character '1' looking for beginning of object key string"},
      {"{\"a\":\"b\x01\"}", "invalid character '\\x01' in string literal"},
      {R"({"a":"\q"})", "invalid character 'q' in string escape code"},
      {R"({"a":"\u12g4"})", "invalid character 'g' in \\u hexadecimal character escape"},
      {R"({"a":-x})", "invalid character 'x' in numeric literal"},
      {R"({"a":1.x})", "invalid character 'x' after decimal point in numeric literal"},
      {R"({"a":1e})", "invalid character '}' in exponent of numeric literal"},
      {R"({"a":1e+x})", "invalid character 'x' in exponent of numeric literal"},
      {"[1\xff]", "invalid character '\\xff' after array element"},
      {"[nu\xc3\xa9]", "invalid character '\xc3\xa9' in literal null (expecting 'l')"},
      // A NUL byte is a character like any other, not the end of the body.
      {std::string("{}\0x", 4), "invalid character '\\x00' after top-level value"},
      {std::string("[1,\0]", 5), "invalid character '\\x00' looking for beginning of value"},
      {R"({"a":nul})", "invalid character '}' in literal null (expecting 'l')"},
      {R"({"a":fals })", "invalid character ' ' in literal false (expecting 'e')"},
      {R"({"a":truex})", "invalid character 'x' after object key:value pair"},
      {"{\"a\":\xc3\xa9}", "invalid character '\xc3\xa9' looking for beginning of value"},
      {"{\"a\":\xff}", "invalid character '\\xff' looking for beginning of value"},
      {R"({"handle":1e400})", "cannot unmarshal number into whoisRecord.handle of type string"},
      {R"({"events":[{"eventDate":-1e400}]})",
       "cannot unmarshal number into whoisEvents.eventDate of type string"},
      {"1e99999", "cannot unmarshal number into whoisRecord"},
      {std::string(10001, '['), "exceeded max depth"},
      {R"([1])", "cannot unmarshal array into whoisRecord"},
      {R"("text")", "cannot unmarshal string into whoisRecord"},
      {R"({"handle":12})", "cannot unmarshal number into whoisRecord.handle of type string"},
      {R"({"handle":"h","country":true,"name":"n"})",
       "cannot unmarshal bool into whoisRecord.country of type string"},
      {R"({"events":{}})",
       "cannot unmarshal object into whoisRecord.events of type list of whoisEvents"},
      {R"({"events":["x"]})",
       "cannot unmarshal string into whoisRecord.events of type whoisEvents"},
      {R"({"events":[{"eventDate":[]}]})",
       "cannot unmarshal array into whoisEvents.eventDate of type string"},
      {R"({"entities":[{"vcardArray":"x"}]})",
       "cannot unmarshal string into whoisEntities.vcardArray of type list of values"},
      {R"({"handle":12,"name":"x","type":tru})",
       "invalid character '}' in literal true (expecting 'e')"},
      {R"({"handle":12,"name":[]})",
       "cannot unmarshal number into whoisRecord.handle of type string"},
  };
  for (const auto& c : cases) {
    const auto record = decodeWhois(c.body);
    ASSERT_FALSE(record.has_value()) << c.body;
    EXPECT_EQ(record.error().text, c.want) << c.body;
  }
}

// Bodies of many tiny values, the shape of a hostile registry's answer, keep about the bytes they
// hold: no more than the body, where one allocation per element would take ten times as much.
TEST(DecodeWhois, KeepsManySmallValuesCompactly) {
  constexpr std::size_t count = 100000;
  std::string list = "{}";
  for (std::size_t i = 1; i < count; ++i) list += ",{}";
  std::string digits = "1";
  for (std::size_t i = 1; i < count; ++i) digits += ",7";

  const std::string events = R"({"events":[)" + list + "]}";
  const auto withEvents = decodeWhois(events);
  ASSERT_TRUE(withEvents.has_value()) << withEvents.error().text;
  EXPECT_EQ(withEvents->Events.size(), count);
  EXPECT_LE(withEvents->Events.bytes(), events.size());

  const std::string entities = R"({"entities":[)" + list + "]}";
  const auto withEntities = decodeWhois(entities);
  ASSERT_TRUE(withEntities.has_value()) << withEntities.error().text;
  EXPECT_EQ(withEntities->Entities.size(), count);
  EXPECT_LE(withEntities->Entities.bytes(), entities.size());

  const std::string vcard = R"({"entities":[{"vcardArray":[)" + digits + "]}]}";
  const auto withVCard = decodeWhois(vcard);
  ASSERT_TRUE(withVCard.has_value()) << withVCard.error().text;
  const auto entity = withVCard->Entities[0];
  EXPECT_EQ(entity.VCardArray.size(), count);
  EXPECT_EQ(entity.VCardArray.Text, digits);  // numbers kept as written
  EXPECT_EQ(entity.VCardArray[1].value().dump(), "7.0");
}

// A body whose kept texts would outgrow it (each invalid byte becomes the three bytes of U+FFFD)
// is refused once the record passes twice the body and 1 MiB; a fault of the JSON still comes
// first.
TEST(DecodeWhois, RefusesARecordTooLargeForItsBody) {
  const std::string handle = std::string(5 << 18, '\xff');
  const std::string body = R"({"entities":[{"handle":")" + handle + R"("},{"handle":12}]})";
  const auto record = decodeWhois(body);
  ASSERT_FALSE(record.has_value());
  EXPECT_EQ(record.error().text,
            "record too large: more than " + std::to_string(2 * body.size() + (1 << 20)) +
                " bytes to keep from a body of " + std::to_string(body.size()) + " bytes");

  const auto malformed = decodeWhois(body + "x");
  ASSERT_FALSE(malformed.has_value());
  EXPECT_EQ(malformed.error().text, "invalid character 'x' after top-level value");

  const auto fits =
      decodeWhois(R"({"entities":[{"handle":")" + handle.substr(0, 1 << 18) + R"("}]})");
  ASSERT_TRUE(fits.has_value()) << fits.error().text;
  EXPECT_EQ(fits->Entities[0].Handle.size(), 3U << 18);
}
