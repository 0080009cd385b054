// The JSON rendering of a DNS message, from which the address summary is read.
#pragma once

#include <string>

#include "base/error.h"
#include "resolution/message/dns_wire.h"

namespace kelvaro {

// Returns the message as one JSON object with the header members Id, Response (the QR flag),
// Opcode, Authoritative, Truncated, RecursionDesired, RecursionAvailable, Zero (the Z flag),
// AuthenticatedData, CheckingDisabled and Rcode, then the sections Question, Answer, Ns and Extra,
// each an array or null when empty. A record is an object with "Hdr" (name, type, class, TTL) and,
// by its type alone, "A" (dotted IPv4 of four data bytes), "AAAA" (aaaaText of sixteen data bytes),
// either empty for other data, or "Rdata" with the data's presentation text for any other type.
// Fails when the object cannot be written as text.
[[nodiscard]] Result<std::string> messageJson(const dnsMessage& whole);

}  // namespace kelvaro
