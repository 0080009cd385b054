/*
 * Checks the text that presentationText and nameText give for DNS messages built byte by byte with
 * the dns_test_bytes helpers. textOf decodes the bytes with unpackMessage and prints the result,
 * or returns the decoder's error behind an "undecodable: " prefix, so a case can tell a parse
 * failure from missing text. One test compares a whole message: every section, EDNS options and
 * each known service parameter. Another asks only whether "ech=" appears anywhere in the output.
 * The last feeds single owner names through ldns.
 */
#include "resolution/message/presentation.h"

#include <gtest/gtest.h>

#include <string>

#include "resolution/message/escaped_text.h"
#include "support/dns_test_bytes.h"

using namespace kelvaro;
using namespace testSupport;

namespace {

std::string textOf(const wireBytes& wire) {
  const auto message = unpackMessage(wire);
  // A failed decode still yields a string, so a test can compare or report the decoder's reason
  // instead of using a failed result.
  if (!message) return "undecodable: " + message.error().text;
  return presentationText(*message);
}

// ALPN parameter (key 1) with a value length of 3, holding one protocol id of length 2, "h2".
const wireBytes alpnH2 = {0, 1, 0, 3, 2, 'h', '2'};
// ECH parameter (key 5) with a four-byte value; the tests need only its presence.
const wireBytes echValue = {0, 5, 0, 4, 0xfe, 0x0d, 0x00, 0x01};

// Builds HTTPS or SVCB record data: the two-byte priority, then the target name as wire bytes,
// then the parameters as given. Priority 0 is alias mode and 1 is service mode; callers pass {0}
// as the target for the root name ".".
wireBytes serviceData(std::uint16_t priority, const wireBytes& target, const wireBytes& params) {
  wireBytes out;
  putUint16(out, priority);
  return join({out, target, params});
}

}  // namespace

TEST(PresentationText, PrintsTheWholeMessage) {
  // Flags 0xa5c0 set QR, opcode 4, AA, RD, RA and Z with rcode 0, which the expected text shows as
  // NOTIFY, NOERROR and "qr aa rd ra z". The ID always comes from header() as 0x1234, printed
  // 4660. The HTTPS owner's pointer 0xc0 0x10 points to offset 16, past the 12-byte header and
  // "\3web", so the owner reads cdn.shop.test. The last record is OPT: class 1232 as the UDP size,
  // the DO bit in its TTL, and options 3, 15 and 65001.
  const auto wire = join({
      header(0xa5c0, 1, 2, 0, 2),
      question(webShopTest, typeHttps),
      record(questionName, typeCname, cdnShopTest),
      record({3, 'c', 'd', 'n', 0xc0, 0x10}, typeHttps,
             serviceData(
                 1, {0},
                 join({{0, 0, 0, 2, 0, 1},
                       {0, 1, 0, 7, 2, 'h', '2', 3, 'a', ',', '\\'},
                       {0, 2, 0, 0},
                       {0, 3, 0, 2, 1, 187},
                       {0, 4, 0, 4, 192, 0, 2, 1},
                       {0, 5, 0, 0},
                       {0, 6, 0, 16, 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                       {0, 7, 0, 9, '/', 'q', '{', '?', 'd', '"', '}', 0xc3, 0xa9},
                       {0, 8, 0, 0},
                       {0, 9, 0, 2, 'a', '='}}))),
      record({0}, typeTxt, {4, 'a', '=', '"', 1}),
      {0,   0,   41, 0x04, 0xd0, 0, 0, 0x80, 0,   0,    18,   0, 3, 0,  2,
       'n', '=', 0,  15,   0,    3, 0, 18,   'x', 0xfd, 0xe9, 0, 1, '='},
  });
  // Escaping is applied twice inside alpn: a comma or backslash in an id is escaped for the list,
  // then again for the quoted string. A quote gets one backslash, and bytes outside printable
  // ASCII, such as the UTF-8 pair 0xc3 0xa9 in dohpath, become decimal escapes \195\169. Key 8
  // prints as ohttp, while key 9 has no name and prints as key9.
  EXPECT_EQ(textOf(wire),
            ";; opcode: NOTIFY, status: NOERROR, id: 4660\n"
            ";; flags: qr aa rd ra z; QUERY: 1, ANSWER: 2, AUTHORITY: 0, ADDITIONAL: 1\n"
            "\n;; OPT PSEUDOSECTION:\n"
            "; EDNS: version 0; flags: do; udp: 1232\n"
            "; NSID: 6e3d (\"n=\")\n"
            "; EDE: 18 \"x\"\n"
            "; OPTION65001: 3d\n"
            "\n;; QUESTION SECTION:\n"
            ";web.shop.test.\tIN\tHTTPS\n"
            "\n;; ANSWER SECTION:\n"
            "web.shop.test.\t300\tIN\tCNAME\tcdn.shop.test.\n"
            "cdn.shop.test.\t300\tIN\tHTTPS\t1 . mandatory=\"alpn\" alpn=\"h2,a\\\\,\\\\\\\\\" "
            "no-default-alpn=\"\" port=\"443\" ipv4hint=\"192.0.2.1\" ech=\"\" "
            "ipv6hint=\"2001:db8::1\" dohpath=\"/q{?d\\\"}\\195\\169\" ohttp=\"\" key9=\"a=\"\n"
            "\n;; ADDITIONAL SECTION:\n"
            ".\t300\tIN\tTXT\t\"a=\\\"\\001\"\n");
}

TEST(PresentationText, ShowsEchExactlyWhenARecordOrTextCarriesIt) {
  const wireBytes cdnOwner = {3, 'c', 'd', 'n', 0xc0, 0x10};
  const wireBytes techName = {6,   't', 'e', 'c', 'h', '=', '1', 4,   's',
                              'h', 'o', 'p', 4,   't', 'e', 's', 't', 0};
  // Wraps params in a service-mode HTTPS record owned by the question name through its compression
  // pointer.
  const auto https = [](const wireBytes& params) {
    return record(questionName, typeHttps, serviceData(1, {0}, params));
  };
  struct {
    std::string_view name;
    wireBytes wire;
    bool want;
  } const cases[] = {
      {"service mode with alpn and ech", httpsResponse(1, {https(join({alpnH2, echValue}))}), true},
      {"alpn only", httpsResponse(1, {https(alpnH2)}), false},
      {"alias mode",
       httpsResponse(1, {record(questionName, typeHttps, serviceData(0, cdnShopTest, {}))}), false},
      {"CNAME, then HTTPS with ech",
       httpsResponse(2, {record(questionName, typeCname, cdnShopTest),
                         record(cdnOwner, typeHttps, serviceData(1, {0}, echValue))}),
       true},
      {"empty ech", httpsResponse(1, {https({0, 5, 0, 0})}), true},
      {"ech in the authority section",
       join({header(0x8180, 1, 0, 1), question(webShopTest, typeHttps), https(echValue)}), true},
      {"ech in an SVCB record of the additional section",
       join({header(0x8180, 1, 0, 0, 1), question(webShopTest, typeHttps),
             record(questionName, typeSvcb, serviceData(1, {0}, echValue))}),
       true},
      {"NXDOMAIN without records", join({header(0x8183, 1, 0), question(webShopTest, typeHttps)}),
       false},
      {"SERVFAIL without records", join({header(0x8182, 1, 0), question(webShopTest, typeHttps)}),
       false},
      {"question name holding ech=", join({header(0x8180, 1, 0), question(techName, typeHttps)}),
       true},
      {"TXT holding ech=",
       httpsResponse(1, {record(questionName, typeTxt, {5, 'e', 'c', 'h', '=', '1'})}), true},
      {"ech named only inside mandatory", httpsResponse(1, {https({0, 0, 0, 2, 0, 5})}), false},
      {"key 65 without a name", httpsResponse(1, {https({0, 65, 0, 1, '='})}), false},
      {"EDNS options without text",
       join({header(0x8180, 1, 0, 0, 1),
             question(webShopTest, typeHttps),
             {0, 0, 41,   0x04, 0xd0, 0,  0, 0x80, 0, 0, 14, 0, 10,
              0, 2, 0xec, 0x3d, 0,    12, 0, 4,    0, 0, 0,  0}}),
       false},
  };
  for (const auto& c : cases) {
    const auto text = textOf(c.wire);
    // A message that failed to decode contains no "ech=" and would pass every false case
    // unnoticed, so each case must decode first.
    ASSERT_FALSE(text.starts_with("undecodable")) << c.name << ": " << text;
    // The check is a plain substring search over the whole text. "tech=1" in a name and "ech=1" in
    // TXT data both count, while mandatory="ech" and the unnamed key65 never contain "ech=".
    EXPECT_EQ(text.find("ech=") != std::string::npos, c.want) << c.name << "\n" << text;
  }
}

TEST(NameText, EscapesSpecialAndUnprintableBytes) {
  struct {
    std::string_view name;
    wireBytes wire;
    std::string_view want;
  } const cases[] = {
      {"root", {0}, "."},
      {"plain", webShopTest, "web.shop.test."},
      {"specials",
       {9, ' ', '"', '\'', '(', ')', '.', ';', '@', '\\', 0},
       "\\ \\\"\\'\\(\\)\\.\\;\\@\\\\."},
      {"equals and other printables", {5, 'e', 'c', 'h', '=', '$', 1, '-', 0}, "ech=$.-."},
      {"unprintable bytes", {4, 0, 0x1f, 0x7f, 0xff, 0}, "\\000\\031\\127\\255."},
  };
  for (const auto& c : cases) {
    // The name is made straight from wire bytes as an ldns DNAME rdf, bypassing the message
    // decoder. Specials get one backslash, unprintable bytes a three-digit decimal escape, and "="
    // and "$" stay as they are.
    const ldnsRdf name(ldns_rdf_new_frm_data(LDNS_RDF_TYPE_DNAME, c.wire.size(), c.wire.data()));
    ASSERT_TRUE(name) << c.name;
    EXPECT_EQ(nameText(*name), c.want) << c.name;
  }
}
