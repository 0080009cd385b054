// Plain DNS (RFC 1035): the query over UDP, asked again over TCP when the UDP answer is truncated
// or answers another question.
#pragma once

#include <chrono>
#include <string_view>

#include "base/error.h"
#include "resolution/message/dns_message.h"
#include "resolution/message/ldns_handles.h"
#include "resolution/client/upstream.h"

// The message library's wording for an answer that carries another message ID.
inline constexpr std::string_view idMismatchText = "dns: id mismatch";

// Sends the query to the server, exactly as built, and returns the answer, which carries the
// query's ID. Each attempt (send and wait) is limited by the time-out and made once more after a
// network failure; connecting and resolving the server's host name have one time-out each. Fails
// with "dialing ...", "exchanging with %s over %s: ..." or "bad question section: ..."; when a time
// limit ended the last attempt, the error report line is written first.
[[nodiscard]] Result<ldnsPkt> plainExchange(const plainServer& server, const dnsQuery& query,
                                            std::chrono::milliseconds timeout);
