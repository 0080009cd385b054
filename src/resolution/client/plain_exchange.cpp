#include "resolution/client/plain_exchange.h"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "net/host_lookup.h"
#include "net/socket_io.h"
#include "resolution/client/exchange_failure.h"
#include "resolution/message/question_check.h"

namespace kelvaro {

namespace {

constexpr std::size_t udpBufferSize = 512;
constexpr std::size_t headerSize = 12;
constexpr std::uint8_t truncatedBit = 0x02;  // in the third header byte

// A received answer; message.packet is empty when a truncated UDP answer did not decode.
struct received {
  dnsMessage message;
  bool truncated = false;
};

// A failed attempt: a network failure is made once more on a new socket, a message failure is not.
using attemptResult = ioResult<received>;

std::unexpected<ioError> messageFailure(Error error) {
  return std::unexpected(ioError{std::move(error), false, false});
}

// Reads datagrams until one carries the query's ID. A datagram that does not decode ends the
// attempt, unless it is a truncated answer to this query, which goes to TCP as it is.
attemptResult converseUdp(const connection& conn, std::span<const std::uint8_t> wire,
                          std::uint16_t id, deadline until) {
  if (auto sent = writeAll(conn, wire, until); !sent) return std::unexpected(sent.error());
  std::array<std::uint8_t, udpBufferSize> buffer{};
  while (true) {
    auto got = readSome(conn, buffer, until);
    if (!got) return std::unexpected(got.error());
    const std::span<const std::uint8_t> datagram(buffer.data(), *got);
    auto message = unpackMessage(datagram);
    if (!message) {
      const bool truncatedAnswer = datagram.size() >= headerSize &&
                                   (datagram[2] & truncatedBit) != 0 &&
                                   ((datagram[0] << 8) | datagram[1]) == id;
      if (truncatedAnswer) return received{{}, true};
      return messageFailure(message.error());
    }
    if (ldns_pkt_id(message->packet.get()) != id) continue;  // an answer to some other query
    const bool truncated = ldns_pkt_tc(message->packet.get());
    return received{std::move(*message), truncated};
  }
}

// Sends the query with its two-byte length prefix and reads exactly one answer by its prefix.
attemptResult converseTcp(const connection& conn, std::span<const std::uint8_t> wire,
                          std::uint16_t id, deadline until) {
  std::vector<std::uint8_t> framed{static_cast<std::uint8_t>(wire.size() >> 8),
                                   static_cast<std::uint8_t>(wire.size() & 0xff)};
  framed.insert(framed.end(), wire.begin(), wire.end());
  if (auto sent = writeAll(conn, framed, until); !sent) return std::unexpected(sent.error());
  std::array<std::uint8_t, 2> prefix{};
  if (auto got = readFull(conn, prefix, until); !got) return std::unexpected(got.error());
  std::vector<std::uint8_t> body((std::size_t{prefix[0]} << 8) | prefix[1]);
  if (auto got = readFull(conn, body, until); !got) return std::unexpected(got.error());
  auto message = unpackMessage(body);
  if (!message) return messageFailure(message.error());
  if (ldns_pkt_id(message->packet.get()) != id) {
    return messageFailure(Error{std::string(idMismatchText)});
  }
  return received{std::move(*message), false};
}

// One attempt over the protocol on a socket of its own, made once more on a new socket when the
// network failed. The query is packed once the socket is open, so a server that cannot be reached
// is the failure reported first; a query that cannot be packed is a failure of the attempt that is
// not made again. The socket is closed at the end of each round.
attemptResult attempt(protocol proto, const plainServer& server,
                      const std::vector<ipAddress>& addresses, const dnsQuery& query,
                      std::chrono::milliseconds timeout) {
  const auto name = protocolName(proto);
  attemptResult result = messageFailure(Error{});
  for (int round = 0; round < 2; ++round) {
    auto conn = dialFirst(proto, addresses, server.port, timeout);
    if (!conn) {
      const auto context =
          fmt::format("dialing {} over {}{}", server.address, name, round == 0 ? "" : " again");
      return std::unexpected(
          ioError{wrap(context, conn.error().error), false, conn.error().timedOut});
    }
    const auto until = std::chrono::steady_clock::now() + timeout;
    const auto wire = packQuery(query, query.Id);
    if (!wire) {
      result = messageFailure(wire.error());
    } else {
      result = proto == protocol::udp ? converseUdp(*conn, *wire, query.Id, until)
                                      : converseTcp(*conn, *wire, query.Id, until);
    }
    const auto closing = closeConnection(*conn);
    if (!result)
      result.error().error = wrap(fmt::format("exchanging with {} over {}", server.address, name),
                                  result.error().error);
    if (!closing) {
      const auto returned = result ? std::nullopt : std::optional<Error>(result.error().error);
      const bool network = !result && result.error().network;
      const bool timedOut = !result && result.error().timedOut;
      result = std::unexpected(ioError{withDeferred(returned, closing.error()), network, timedOut});
    }
    if (result || !result.error().network) break;
  }
  return result;
}

// The exchange's failure from the last attempt's, which names the protocol when time ran out.
std::unexpected<exchangeFailure> finalFailure(protocol proto, const ioError& failure) {
  std::optional<timedOutAttempt> timedOut;
  if (failure.timedOut) timedOut = timedOutAttempt{protocolName(proto), failure.error};
  return std::unexpected(exchangeFailure{failure.error, std::move(timedOut)});
}

std::unexpected<exchangeFailure> plainFailure(Error error) {
  return std::unexpected(exchangeFailure{std::move(error), std::nullopt});
}

}  // namespace

exchangeResult<dnsMessage> plainExchange(const plainServer& server, const dnsQuery& query,
                                         std::chrono::milliseconds timeout) {
  auto addresses = serverAddresses(server.host, server.port, timeout);
  if (!addresses) return plainFailure(addresses.error());

  auto udp = attempt(protocol::udp, server, *addresses, query, timeout);
  if (!udp) return finalFailure(protocol::udp, udp.error());
  if (!udp->truncated && checkQuestion(*udp->message.packet, query)) {
    return std::move(udp->message);
  }

  // A truncated answer, or one to another question, is asked again over TCP; that result is final.
  auto tcp = attempt(protocol::tcp, server, *addresses, query, timeout);
  if (!tcp) return finalFailure(protocol::tcp, tcp.error());
  if (auto matches = checkQuestion(*tcp->message.packet, query); !matches) {
    return plainFailure(matches.error());
  }
  return std::move(tcp->message);
}

}  // namespace kelvaro
