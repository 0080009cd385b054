/*
 * Tests unpackMessage, which turns wire bytes into a message holding an ldns packet. It covers the
 * error text for each kind of malformed message and the acceptance of well-formed SVCB and HTTPS
 * service parameters. It also checks that header flags are kept and the EDNS OPT record is removed
 * from the additional count, and that every truncated prefix of a valid message is refused.
 * serviceRecord wraps parameter bytes in a record, so each case gives only those bytes. The checks
 * of service parameters apply in the authority and additional sections as well as the answers.
 */
#include "resolution/message/dns_wire.h"

#include <gtest/gtest.h>

#include <string>

#include "support/dns_test_bytes.h"

using namespace kelvaro;
using namespace testSupport;

namespace {

// An HTTPS record of web.shop.test. in service mode (priority 1, target ".") with these parameters.
wireBytes serviceRecord(const wireBytes& params, std::uint16_t type = typeHttps) {
  // The record data starts with {0, 1, 0}: priority 1 as two bytes, then the root target as a
  // single zero byte. The parameters follow, each as a two-byte key, a two-byte length and that
  // many bytes of value.
  return record(questionName, type, join({{0, 1, 0}, params}));
}

// A response of 40 A records (671 bytes) cut to the first 512 bytes, with TC set.
wireBytes truncatedAt512() {
  // 0x8380 sets TC besides QR, RD and RA. Cutting to 512 bytes still leaves the header claiming 40
  // answers, so the message ends inside a record and is refused despite TC.
  auto wire = join({header(0x8380, 1, 40), question(webShopTest, typeA)});
  for (std::uint8_t i = 0; i < 40; ++i) {
    const auto more = record(questionName, typeA, {192, 0, 2, i});
    wire.insert(wire.end(), more.begin(), more.end());
  }
  wire.resize(512);
  return wire;
}

}  // namespace

TEST(UnpackMessage, RejectsMalformedMessages) {
  struct {
    std::string_view name;
    wireBytes wire;
    std::string_view want;
  } const cases[] = {
      {"empty", {}, "dns: short read"},
      {"eleven bytes", {0x12, 0x34, 0x81, 0x80, 0, 1, 0, 0, 0, 0, 0}, "dns: short read"},
      {"garbage", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, "dns: label length overflow"},
      {"answer count without answer", join({header(0x8180, 1, 1), question(webShopTest, typeA)}),
       "dns: answer section incomplete"},
      {"cut at 512 bytes", truncatedAt512(), "dns: answer section incomplete"},
      {"question cut inside its type", join({header(0x8180, 1, 0), webShopTest, {0}}),
       "dns: question section incomplete"},
      {"pointer past the end", join({header(0x8180, 1, 0), {0xc0, 0xff, 0, 1, 0, 1}}),
       "dns: invalid compression pointer"},
      {"A record with five bytes of data",
       httpsResponse(1, {record(questionName, typeA, {192, 0, 2, 10, 99})}),
       "dns: bad A record: its data does not fill its length"},
      {"CNAME target running past its data",
       httpsResponse(2, {record(questionName, typeCname, {3, 'c', 'd', 'n'}),
                         record({0}, typeA, {192, 0, 2, 10})}),
       "dns: bad CNAME record: its data does not fill its length"},
      {"HTTPS keys out of order",
       httpsResponse(1, {serviceRecord({0, 5, 0, 0, 0, 1, 0, 3, 2, 'h', '2'})}),
       "dns: bad HTTPS record: service parameter keys out of order: alpn after ech"},
      {"HTTPS key repeated", httpsResponse(1, {serviceRecord({0, 5, 0, 0, 0, 5, 0, 0})}),
       "dns: bad HTTPS record: service parameter keys out of order: ech after ech"},
      {"HTTPS key 65535", httpsResponse(1, {serviceRecord({0, 5, 0, 0, 0xff, 0xff, 0, 0})}),
       "dns: bad HTTPS record: reserved service parameter key 65535"},
      {"HTTPS parameter past the end", httpsResponse(1, {serviceRecord({0, 5, 0, 9, 1, 2})}),
       "dns: bad HTTPS record: a service parameter runs past the end of the record"},
      {"HTTPS parameter header cut", httpsResponse(1, {serviceRecord({0, 5, 0})}),
       "dns: bad HTTPS record: a service parameter runs past the end of the record"},
      {"HTTPS port of three bytes", httpsResponse(1, {serviceRecord({0, 3, 0, 3, 1, 187, 0})}),
       "dns: bad HTTPS record: port is not two bytes long"},
      {"HTTPS ipv4hint of five bytes",
       httpsResponse(1, {serviceRecord({0, 4, 0, 5, 192, 0, 2, 1, 7})}),
       "dns: bad HTTPS record: ipv4hint is not a non-empty list of IPv4 addresses"},
      {"HTTPS empty ipv4hint", httpsResponse(1, {serviceRecord({0, 4, 0, 0})}),
       "dns: bad HTTPS record: ipv4hint is not a non-empty list of IPv4 addresses"},
      {"HTTPS ipv6hint of four bytes", httpsResponse(1, {serviceRecord({0, 6, 0, 4, 1, 2, 3, 4})}),
       "dns: bad HTTPS record: ipv6hint is not a non-empty list of IPv6 addresses"},
      {"HTTPS empty mandatory", httpsResponse(1, {serviceRecord({0, 0, 0, 0})}),
       "dns: bad HTTPS record: mandatory is not a non-empty list of keys"},
      {"HTTPS mandatory of odd length", httpsResponse(1, {serviceRecord({0, 0, 0, 3, 0, 1, 0})}),
       "dns: bad HTTPS record: mandatory is not a non-empty list of keys"},
      {"HTTPS empty alpn", httpsResponse(1, {serviceRecord({0, 1, 0, 0})}),
       "dns: bad HTTPS record: alpn is not a non-empty list of non-empty protocol ids"},
      {"HTTPS alpn with an empty id", httpsResponse(1, {serviceRecord({0, 1, 0, 3, 0, 1, 'h'})}),
       "dns: bad HTTPS record: alpn is not a non-empty list of non-empty protocol ids"},
      {"HTTPS alpn id past its value", httpsResponse(1, {serviceRecord({0, 1, 0, 2, 2, 'h'})}),
       "dns: bad HTTPS record: alpn is not a non-empty list of non-empty protocol ids"},
      {"HTTPS no-default-alpn with a value", httpsResponse(1, {serviceRecord({0, 2, 0, 1, 0})}),
       "dns: bad HTTPS record: no-default-alpn has a value"},
      {"HTTPS dohpath not UTF-8", httpsResponse(1, {serviceRecord({0, 7, 0, 2, '/', 0xff})}),
       "dns: bad HTTPS record: dohpath is not UTF-8 text"},
      {"HTTPS ohttp with a value", httpsResponse(1, {serviceRecord({0, 8, 0, 1, 1})}),
       "dns: bad HTTPS record: ohttp has a value"},
      {"HTTPS without data", httpsResponse(1, {record(questionName, typeHttps, {})}),
       "dns: bad HTTPS record: no priority and target name"},
      {"HTTPS with a priority alone", httpsResponse(1, {record(questionName, typeHttps, {0, 1})}),
       "dns: bad HTTPS record: no priority and target name"},
      {"HTTPS target running past the data",
       httpsResponse(2, {record(questionName, typeHttps, {0, 1, 3, 'c', 'd', 'n'}),
                         record({0}, typeA, {192, 0, 2, 10})}),
       "dns: bad HTTPS record: its data does not fill its length"},
      {"bad HTTPS in the authority section",
       join({header(0x8180, 1, 0, 1), question(webShopTest, typeHttps),
             serviceRecord({0, 5, 0, 0, 0, 1, 0, 3, 2, 'h', '2'})}),
       "dns: bad HTTPS record: service parameter keys out of order: alpn after ech"},
      {"bad SVCB in the additional section",
       join({header(0x8180, 1, 0, 0, 1), question(webShopTest, typeHttps),
             serviceRecord({0, 3, 0, 1, 1}, typeSvcb)}),
       "dns: bad SVCB record: port is not two bytes long"},
  };
  // Keys must strictly ascend, so a repeated key gives the same "out of order" text as a smaller
  // key after a larger one. A declared value length longer than the bytes left, or a header cut
  // before its length, runs past the record. Each known key has its own value rules: the port is
  // exactly two bytes, the hints are whole addresses, and no-default-alpn and ohttp are empty.
  for (const auto& c : cases) {
    const auto message = unpackMessage(c.wire);
    ASSERT_FALSE(message) << c.name;
    EXPECT_EQ(message.error().text, c.want) << c.name;
  }
}

TEST(UnpackMessage, AcceptsWellFormedServiceParameters) {
  struct {
    std::string_view name;
    wireBytes params;
  } const cases[] = {
      {"no parameters", {}},
      {"empty ech", {0, 5, 0, 0}},
      // clang-format off
      {"every key in order",
       {0, 0, 0, 2, 0, 1,                                // mandatory=alpn
        0, 1, 0, 6, 2, 'h', '2', 2, 'h', '3',            // alpn=h2,h3
        0, 2, 0, 0,                                      // no-default-alpn
        0, 3, 0, 2, 1, 187,                              // port=443
        0, 4, 0, 8, 192, 0, 2, 1, 192, 0, 2, 2,          // ipv4hint
        0, 5, 0, 3, 1, 2, 3,                             // ech
        0, 6, 0, 16, 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0,
                     0, 0, 0, 0, 0, 0, 0, 1,             // ipv6hint
        0, 7, 0, 4, '/', 0xc3, 0xa9, '/',                // dohpath with a two-byte character
        0, 8, 0, 0,                                      // ohttp
        0, 9, 0, 0,                                      // a key without a meaning, empty
        0xff, 0xfe, 0, 2, 0xff, 0}},                     // the last key below 65535, any bytes
      // clang-format on
  };
  // The "every key in order" case runs keys 0 through 9 in ascending order, then 0xfffe. It shows
  // that a key with no known meaning takes any value, empty or not. Only 65535 is refused
  // outright, as the malformed cases show.
  for (const auto& c : cases) {
    const auto message = unpackMessage(httpsResponse(1, {serviceRecord(c.params)}));
    EXPECT_TRUE(message) << c.name << ": " << message.error().text;
  }
}

TEST(UnpackMessage, KeepsHeaderFlagsAndTakesOutTheOptRecord) {
  struct {
    std::string_view name;
    std::uint16_t flags;
    bool qr, zero;
  } const cases[] = {
      {"response", 0x8180, true, false},
      {"Z set", 0x81c0, true, true},
      {"QR clear", 0x0100, false, false},
  };
  for (const auto& c : cases) {
    // The appended record is an OPT record: a root owner, type 41, and class 0x04d0, which is the
    // UDP size 1232. The third TTL byte 0x80 sets the DO bit. Then comes an RDATA of 6 bytes
    // holding one option of code 10 with two bytes of value.
    const auto message =
        unpackMessage(join({header(c.flags, 1, 0, 0, 1),
                            question(webShopTest, typeA),
                            {0, 0, 41, 0x04, 0xd0, 0, 0, 0x80, 0, 0, 6, 0, 10, 0, 2, 0xab, 0xcd}}));
    ASSERT_TRUE(message) << c.name << ": " << message.error().text;
    EXPECT_EQ(ldns_pkt_qr(message->packet.get()), c.qr) << c.name;
    EXPECT_EQ(headerZeroFlag(*message), c.zero) << c.name;
    EXPECT_EQ(ldns_pkt_id(message->packet.get()), 0x1234) << c.name;
    EXPECT_EQ(ldns_pkt_edns_udp_size(message->packet.get()), 1232) << c.name;
    EXPECT_TRUE(ldns_pkt_edns_do(message->packet.get())) << c.name;
    // After unpacking, the additional count is 0 although the header counted one record, while the
    // UDP size and the DO bit stay readable from the packet.
    EXPECT_EQ(ldns_pkt_arcount(message->packet.get()), 0) << c.name;
  }
}

TEST(UnpackMessage, SurvivesEveryCutOfAMessage) {
  const auto whole = join({header(0x8180, 1, 2, 0, 1),
                           question(webShopTest, typeHttps),
                           record(questionName, typeCname, cdnShopTest),
                           serviceRecord({0, 1, 0, 3, 2, 'h', '2', 0, 5, 0, 2, 0xfe, 0x0d}),
                           {0, 0, 41, 0x04, 0xd0, 0, 0, 0, 0, 0, 4, 0, 12, 0, 0}});
  ASSERT_TRUE(unpackMessage(whole));
  // Each prefix from 0 bytes up to one byte short of the whole message must fail. The header
  // counts demand every section, so no cut can pass as a shorter complete message, and a cut
  // inside the header fails as a short read.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const wireBytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(unpackMessage(cut)) << "cut at " << size;
  }
}
