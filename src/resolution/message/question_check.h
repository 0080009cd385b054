// The check that an answer answers the question that was asked.
#pragma once

#include <optional>

#include "base/error.h"
#include "resolution/message/dns_message.h"

// Returns nothing when the answer holds exactly one question, of the query's type, whose name
// equals the query's name (ASCII letters compared without regard to case). Otherwise returns "bad
// question section: ..." saying which of the three differs.
[[nodiscard]] std::optional<Error> checkQuestion(const ldns_pkt& answer, const dnsQuery& query);
