// Plain DNS (RFC 1035): the query over UDP, asked again over TCP when the UDP answer is truncated
// or answers another question.
#pragma once

#include <chrono>

#include "resolution/client/exchange_failure.h"
#include "resolution/client/resolver_servers.h"
#include "resolution/message/dns_query.h"
#include "resolution/message/dns_wire.h"

namespace kelvaro {

// Sends the query to the server, exactly as built, and returns the answer, which carries the
// query's ID. Each attempt (send and wait) is limited by the time-out and made once more after a
// network failure; connecting and resolving the server's host name have one time-out each. Fails
// with "dialing ...", "exchanging with <server> over <udp or tcp>: ..." or "bad question section:
// ..."; the failure tells when a time limit ended the last attempt, and over which protocol. The
// socket is opened before the query is packed, so a server that cannot be reached fails with
// "dialing ..." even when the query could not be packed. Writes nothing.
[[nodiscard]] exchangeResult<dnsMessage> plainExchange(const plainServer& server,
                                                       const dnsQuery& query,
                                                       std::chrono::milliseconds timeout);

}  // namespace kelvaro
