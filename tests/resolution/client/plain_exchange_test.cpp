// Plain DNS through the client facade, against fake servers that each do one odd thing: the
// answer or error, the queries each protocol saw, and the error report line.
#include "resolution/client/plain_exchange.h"

#include <gtest/gtest.h>

#include <regex>

#include "base/quote.h"
#include "resolution/client/upstream.h"
#include "support/fake_dns_server.h"

using namespace kelvaro;
using namespace testSupport;

namespace {

using udpReply = std::function<std::vector<wireBytes>(const wireBytes&)>;
using tcpReply = std::function<std::optional<wireBytes>(const wireBytes&)>;

// The question section of a query for other.test. type A.
const wireBytes otherQuestion{5, 'o', 't', 'h', 'e', 'r', 4, 't', 'e', 's', 't', 0, 0, 1, 0, 1};

// Success cases check the answer's ID against this one, so a reply with a shifted ID cannot pass.
const dnsQuery query{0x4a21, "web.shop.test.", 1};

// Reads the last byte of the first answer record's first data field, which for the fake A answers
// is the varying last octet; it is called only on successful answers.
std::uint8_t lastOctetOfFirstAnswer(const ldns_pkt& answer) {
  const ldns_rr* record = ldns_rr_list_rr(ldns_pkt_answer(&answer), 0);
  const ldns_rdf* data = ldns_rr_rdf(record, 0);
  return ldns_rdf_data(data)[ldns_rdf_size(data) - 1];
}

struct outcome {
  Result<dnsMessage> answer;
  std::string stderrText;
};

// Creates the client, runs one exchange with stderr captured, and closes the client; creation or
// TLS failures return early with empty stderr text.
outcome exchangeWith(const std::string& resolverText) {
  auto client = createUpstream(resolverText, {std::chrono::seconds(1), false});
  if (!client) return {std::unexpected(client.error()), ""};
  auto tls = newTlsContext();  // unused by plain DNS
  if (!tls) return {std::unexpected(tls.error()), ""};
  // Capturing only around exchange keeps output from setup and from closing out of stderrText.
  testing::internal::CaptureStderr();
  auto answer = exchange(*client, query, *tls);
  auto text = testing::internal::GetCapturedStderr();
  keptConnections kept;
  closeUpstream(*client, kept);
  return {std::move(answer), std::move(text)};
}

}  // namespace

TEST(PlainExchange, HandlesServersThatDoOneOddThing) {
  // In want, P stands for the server's port and L for the client's local port; an empty want means
  // success with the address 192.0.2.<octet>.
  struct {
    std::string_view name;
    udpReply udp;
    // Returns one framed reply, nullopt to close the connection, or empty bytes to stay silent;
    // cases with nullptr leave server.tcp untouched.
    tcpReply tcp;
    std::string want;
    std::uint8_t octet;
    // Query counts per protocol; the UDP timeout cases expect two UDP queries, and the failed TCP
    // reads expect two TCP ones.
    int udpQueries, tcpQueries;
    // Set only for timeouts; refused, parse and mismatch failures must print nothing.
    bool reportLine;
  } const cases[] = {
      {"answers", [](const wireBytes& q) { return std::vector<wireBytes>{answerTo(q)}; }, nullptr,
       "", 1, 1, 0, false},
      {"another ID first",
       [](const wireBytes& q) {
         // The wrong-ID reply comes first and is skipped; the client keeps reading and takes the
         // second, so the octet is 2, not 9.
         return std::vector<wireBytes>{answerTo(q, {.idDelta = 1, .lastOctet = 9}),
                                       answerTo(q, {.lastOctet = 2})};
       },
       nullptr, "", 2, 1, 0, false},
      {"never answers", [](const wireBytes&) { return std::vector<wireBytes>{}; }, nullptr,
       "exchanging with 127.0.0.1:P over udp: read udp 127.0.0.1:L->127.0.0.1:P: i/o timeout", 0, 2,
       0, true},
      {"only another ID",
       [](const wireBytes& q) { return std::vector<wireBytes>{answerTo(q, {.idDelta = 1})}; },
       nullptr,
       "exchanging with 127.0.0.1:P over udp: read udp 127.0.0.1:L->127.0.0.1:P: i/o timeout", 0, 2,
       0, true},
      {"truncated, then TCP",
       [](const wireBytes& q) {
         // Flags 0x8380 set the truncation bit, so the empty reply sends the client to TCP, which
         // supplies octet 3.
         return std::vector<wireBytes>{answerTo(q, {.flags = 0x8380, .records = 0})};
       },
       [](const wireBytes& q) { return std::optional{framed(answerTo(q, {.lastOctet = 3}))}; }, "",
       3, 1, 1, false},
      {"truncated and undecodable, then TCP",
       [](const wireBytes& q) {
         // Truncated but undecodable: the client still falls back to TCP rather than failing.
         return std::vector<wireBytes>{
             wireBytes{q[0], q[1], 0x83, 0x80, 0, 9, 0, 0, 0, 0, 0, 0, 1, 2}};
       },
       [](const wireBytes& q) { return std::optional{framed(answerTo(q, {.lastOctet = 4}))}; }, "",
       4, 1, 1, false},
      {"600 bytes with TC, then TCP",
       [](const wireBytes& q) {
         return std::vector<wireBytes>{answerTo(q, {.flags = 0x8380, .records = 36})};
       },
       [](const wireBytes& q) { return std::optional{framed(answerTo(q, {.lastOctet = 5}))}; }, "",
       5, 1, 1, false},
      {"600 bytes without TC are cut at 512",
       [](const wireBytes& q) { return std::vector<wireBytes>{answerTo(q, {.records = 36})}; },
       nullptr, "exchanging with 127.0.0.1:P over udp: ", 0, 1, 0, false},
      {"another question, then TCP",
       [](const wireBytes& q) {
         // A UDP reply for other.test. is not taken as the answer; TCP is asked instead.
         return std::vector<wireBytes>{answerTo(q, {.question = otherQuestion})};
       },
       [](const wireBytes& q) { return std::optional{framed(answerTo(q, {.lastOctet = 6}))}; }, "",
       6, 1, 1, false},
      {"another question over both",
       [](const wireBytes& q) {
         return std::vector<wireBytes>{answerTo(q, {.question = otherQuestion})};
       },
       [](const wireBytes& q) {
         // With TCP also answering for other.test., the error is the bare question-section text,
         // without the exchanging prefix.
         return std::optional{framed(answerTo(q, {.question = otherQuestion}))};
       },
       R"(bad question section: mismatched name "other.test.")", 0, 1, 1, false},
      {"short datagram",
       [](const wireBytes& q) {
         // Five bytes cannot hold a DNS header, giving a short-read error and no TCP retry.
         return std::vector<wireBytes>{wireBytes{q[0], q[1], 0x81, 0x80, 0}};
       },
       nullptr, "exchanging with 127.0.0.1:P over udp: dns: short read", 0, 1, 0, false},
      {"garbage",
       [](const wireBytes& q) {
         // The header counts a question and an answer that three 0xff bytes cannot hold; the parse
         // error wording is not pinned.
         return std::vector<wireBytes>{
             wireBytes{q[0], q[1], 0x81, 0x80, 0, 1, 0, 1, 0, 0, 0, 0, 0xff, 0xff, 0xff}};
       },
       nullptr, "exchanging with 127.0.0.1:P over udp: ", 0, 1, 0, false},
      {"TCP answer with another ID",
       [](const wireBytes& q) { return std::vector<wireBytes>{answerTo(q, {.flags = 0x8380})}; },
       [](const wireBytes& q) { return std::optional{framed(answerTo(q, {.idDelta = 1}))}; },
       "exchanging with 127.0.0.1:P over tcp: dns: id mismatch", 0, 1, 1, false},
      {"TCP closes without answering",
       [](const wireBytes& q) { return std::vector<wireBytes>{answerTo(q, {.flags = 0x8380})}; },
       [](const wireBytes&) { return std::optional<wireBytes>{}; },
       "exchanging with 127.0.0.1:P over tcp: read tcp 127.0.0.1:L->127.0.0.1:P: end of stream", 0,
       1, 2, false},
      {"TCP never answers",
       [](const wireBytes& q) { return std::vector<wireBytes>{answerTo(q, {.flags = 0x8380})}; },
       [](const wireBytes&) { return std::optional{wireBytes{}}; },
       "exchanging with 127.0.0.1:P over tcp: read tcp 127.0.0.1:L->127.0.0.1:P: i/o timeout", 0, 1,
       2, true},
  };
  // In the TCP cases a reply with another ID is an error, unlike over UDP, and a closed or silent
  // connection is queried twice before failing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakeDnsServer server;
    server.udp = c.udp;
    if (c.tcp) server.tcp = c.tcp;
    server.start();
    ASSERT_NE(server.port, 0);
    const auto port = std::to_string(server.port);
    const auto got = exchangeWith("127.0.0.1:" + port);
    server.stop();

    if (c.want.empty()) {
      ASSERT_TRUE(got.answer) << got.answer.error().text;
      EXPECT_EQ(ldns_pkt_id(got.answer->packet.get()), query.Id);
      EXPECT_EQ(lastOctetOfFirstAnswer(*got.answer->packet), c.octet);
    } else {
      ASSERT_FALSE(got.answer);
      // P is the server's port, L any local port; a want ending in ": " is a prefix.
      auto pattern = std::regex_replace(c.want, std::regex(R"([.*+?^$()\[\]{}|\\])"), R"(\$&)");
      // P becomes the server's port digits and L any decimal number for the system-chosen local
      // port; the wants hold no other capital P or L.
      pattern = std::regex_replace(pattern, std::regex("P"), port);
      pattern = std::regex_replace(pattern, std::regex("L"), "[0-9]+");
      // A prefix want must be followed by the rest of the line, whatever its wording.
      if (c.want.ends_with(": ")) pattern += "[^\n]+";
      EXPECT_TRUE(std::regex_match(got.answer.error().text, std::regex(pattern)))
          << got.answer.error().text;
    }
    EXPECT_EQ(server.udpQueries, c.udpQueries);
    EXPECT_EQ(server.tcpQueries, c.tcpQueries);
    // The report's proto is read off the wanted error text; only reportLine cases use it.
    const auto proto = c.want.find("over tcp") != std::string::npos ? "tcp" : "udp";
    // The report holds addr, proto and the quoted error text as status, ending in a newline.
    const auto line =
        c.reportLine ? "ERROR response received addr=127.0.0.1:" + port + " proto=" + proto +
                           " status=" + ::quoted(got.answer ? "" : got.answer.error().text) + "\n"
                     : "";
    EXPECT_EQ(got.stderrText, line);
  }
}

// Sends to a UDP port with no listener: the refused read fails the exchange and, unlike a timeout,
// writes no report line.
TEST(PlainExchange, RefusedQueryFailsWithoutReportLine) {
  const auto port = std::to_string(unusedUdpPort());
  const auto got = exchangeWith("127.0.0.1:" + port);
  ASSERT_FALSE(got.answer);
  EXPECT_TRUE(std::regex_match(
      got.answer.error().text,
      std::regex("exchanging with 127\\.0\\.0\\.1:" + port +
                 " over udp: read udp 127\\.0\\.0\\.1:[0-9]+->127\\.0\\.0\\.1:" + port +
                 ": connection refused")))
      << got.answer.error().text;
  EXPECT_EQ(got.stderrText, "");
}

// The client must resolve localhost itself before it can send the query.
TEST(PlainExchange, ResolvesTheServerHostName) {
  fakeDnsServer server;
  server.udp = [](const wireBytes& q) {
    return std::vector<wireBytes>{answerTo(q, {.lastOctet = 7})};
  };
  server.start();
  ASSERT_NE(server.port, 0);
  const auto got = exchangeWith("localhost:" + std::to_string(server.port));
  ASSERT_TRUE(got.answer) << got.answer.error().text;
  EXPECT_EQ(lastOctetOfFirstAnswer(*got.answer->packet), 7);
}
