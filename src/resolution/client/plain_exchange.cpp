#include "resolution/client/plain_exchange.h"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "resolution/client/deferred_error.h"
#include "resolution/client/timeout_report.h"
#include "resolution/message/question_check.h"
#include "net/host_lookup.h"
#include "net/socket_io.h"

namespace {

constexpr std::size_t udpBufferSize = 512;
constexpr std::size_t headerSize = 12;
constexpr std::uint8_t truncatedBit = 0x02;  // in the third header byte

// Why an attempt failed: network tells that it is made once more, timedOut that a time limit ran
// out.
struct attemptFailure {
  Error error;
  bool network = false;
  bool timedOut = false;
};

// A received answer; message is empty when a truncated UDP answer did not decode.
struct received {
  ldnsPkt message;
  bool truncated = false;
};

using attemptResult = std::expected<received, attemptFailure>;

std::unexpected<attemptFailure> networkFailure(const ioError& failure) {
  return std::unexpected(attemptFailure{failure.error, true, failure.timedOut});
}

std::unexpected<attemptFailure> messageFailure(Error error) {
  return std::unexpected(attemptFailure{std::move(error), false, false});
}

// Reads datagrams until one carries the query's ID. A datagram that does not decode ends the
// attempt, unless it is a truncated answer to this query, which goes to TCP as it is.
attemptResult converseUdp(const connection& conn, std::span<const std::uint8_t> wire,
                          std::uint16_t id, deadline until) {
  if (auto sent = writeAll(conn, wire, until); !sent) return networkFailure(sent.error());
  std::array<std::uint8_t, udpBufferSize> buffer{};
  while (true) {
    auto got = readSome(conn, buffer, until);
    if (!got) return networkFailure(got.error());
    const std::span<const std::uint8_t> datagram(buffer.data(), *got);
    auto message = unpackMessage(datagram);
    if (!message) {
      const bool truncatedAnswer = datagram.size() >= headerSize &&
                                   (datagram[2] & truncatedBit) != 0 &&
                                   ((datagram[0] << 8) | datagram[1]) == id;
      if (truncatedAnswer) return received{nullptr, true};
      return messageFailure(message.error());
    }
    if (ldns_pkt_id(message->get()) != id) continue;  // an answer to some other query
    const bool truncated = ldns_pkt_tc(message->get());
    return received{std::move(*message), truncated};
  }
}

// Sends the query with its two-byte length prefix and reads exactly one answer by its prefix.
attemptResult converseTcp(const connection& conn, std::span<const std::uint8_t> wire,
                          std::uint16_t id, deadline until) {
  std::vector<std::uint8_t> framed{static_cast<std::uint8_t>(wire.size() >> 8),
                                   static_cast<std::uint8_t>(wire.size() & 0xff)};
  framed.insert(framed.end(), wire.begin(), wire.end());
  if (auto sent = writeAll(conn, framed, until); !sent) return networkFailure(sent.error());
  std::array<std::uint8_t, 2> prefix{};
  if (auto got = readFull(conn, prefix, until); !got) return networkFailure(got.error());
  std::vector<std::uint8_t> body((std::size_t{prefix[0]} << 8) | prefix[1]);
  if (auto got = readFull(conn, body, until); !got) return networkFailure(got.error());
  auto message = unpackMessage(body);
  if (!message) return messageFailure(message.error());
  if (ldns_pkt_id(message->get()) != id) return messageFailure(Error{std::string(idMismatchText)});
  return received{std::move(*message), false};
}

// One attempt over the protocol on a socket of its own, made once more on a new socket when the
// network failed. The socket is closed at the end of each round.
attemptResult attempt(protocol proto, const plainServer& server,
                      const std::vector<ipAddress>& addresses, std::span<const std::uint8_t> wire,
                      std::uint16_t id, std::chrono::milliseconds timeout) {
  const auto name = protocolName(proto);
  attemptResult result = messageFailure(Error{});
  for (int round = 0; round < 2; ++round) {
    auto conn = dialFirst(proto, addresses, server.port, timeout);
    if (!conn) {
      const auto context =
          fmt::format("dialing {} over {}{}", server.address, name, round == 0 ? "" : " again");
      return std::unexpected(
          attemptFailure{wrap(context, conn.error().error), false, conn.error().timedOut});
    }
    const auto until = std::chrono::steady_clock::now() + timeout;
    result = proto == protocol::udp ? converseUdp(*conn, wire, id, until)
                                    : converseTcp(*conn, wire, id, until);
    const auto closing = closeConnection(*conn);
    if (!result)
      result.error().error = wrap(fmt::format("exchanging with {} over {}", server.address, name),
                                  result.error().error);
    if (closing) {
      const auto returned = result ? std::nullopt : std::optional<Error>(result.error().error);
      const bool network = !result && result.error().network;
      const bool timedOut = !result && result.error().timedOut;
      result = std::unexpected(attemptFailure{withDeferred(returned, *closing), network, timedOut});
    }
    if (result || !result.error().network) break;
  }
  return result;
}

std::unexpected<Error> finalFailure(const plainServer& server, protocol proto,
                                    const attemptFailure& failure) {
  if (failure.timedOut) reportTimeout(server.address, protocolName(proto), failure.error);
  return std::unexpected(failure.error);
}

}  // namespace

Result<ldnsPkt> plainExchange(const plainServer& server, const dnsQuery& query,
                              std::chrono::milliseconds timeout) {
  auto addresses = serverAddresses(server.host, server.port, timeout);
  if (!addresses) return std::unexpected(addresses.error());
  auto wire = packQuery(query, query.Id);
  if (!wire) return fail(fmt::format("exchanging with {} over udp", server.address), wire.error());

  auto udp = attempt(protocol::udp, server, *addresses, *wire, query.Id, timeout);
  if (!udp) return finalFailure(server, protocol::udp, udp.error());
  if (!udp->truncated && !checkQuestion(*udp->message, query)) return std::move(udp->message);

  // A truncated answer, or one to another question, is asked again over TCP; that result is final.
  auto tcp = attempt(protocol::tcp, server, *addresses, *wire, query.Id, timeout);
  if (!tcp) return finalFailure(server, protocol::tcp, tcp.error());
  if (auto mismatch = checkQuestion(*tcp->message, query)) return std::unexpected(*mismatch);
  return std::move(tcp->message);
}
