// A DNS server on 127.0.0.1 for one test, listening for UDP and TCP on the same ephemeral port.
// Each protocol answers through a function that the test gives, so that a server can do one odd
// thing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "support/dns_test_bytes.h"

namespace testSupport {

struct fakeDnsServer {
  // The datagrams to send back for one UDP query (none: stay silent).
  std::function<std::vector<wireBytes>(const wireBytes& query)> udp = [](const wireBytes&) {
    return std::vector<wireBytes>{};
  };
  // The bytes to write back for one TCP query, length prefix included; empty: stay silent until the
  // client closes; none: close at once.
  std::function<std::optional<wireBytes>(const wireBytes& query)> tcp = [](const wireBytes&) {
    return std::nullopt;
  };

  std::uint16_t port = 0;
  std::atomic<int> udpQueries{0};
  std::atomic<int> tcpQueries{0};

  // Binds both sockets and starts serving; port stays 0 when that failed.
  void start();
  // Stops serving and closes the sockets; also done on destruction.
  void stop();
  ~fakeDnsServer();

  int udpSocket = -1;
  int tcpSocket = -1;
  std::atomic<bool> stopping{false};
  std::thread worker;
};

// A port on 127.0.0.1 where nothing listens for UDP: queries to it are refused.
[[nodiscard]] std::uint16_t unusedUdpPort();

// Options for answerTo.
struct answerShape {
  std::uint16_t flags = 0x8180;         // QR, RD, RA; add 0x0200 for TC
  int idDelta = 0;                      // added to the query's ID
  std::optional<wireBytes> question{};  // replaces the query's question section
  std::uint8_t lastOctet = 1;           // the A record's address is 192.0.2.<lastOctet>
  int records = 1;                      // how many copies of the A record
};

// Returns an answer to a query: its ID and question, then A records.
[[nodiscard]] wireBytes answerTo(const wireBytes& query, const answerShape& shape = {});

// Returns the bytes with the two-byte length prefix of DNS over TCP.
[[nodiscard]] wireBytes framed(const wireBytes& message);

}  // namespace testSupport
