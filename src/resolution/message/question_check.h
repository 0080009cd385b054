// The check that an answer answers the question that was asked.
#pragma once

#include "base/error.h"
#include "resolution/message/dns_query.h"
#include "resolution/message/ldns_handles.h"

namespace kelvaro {

// Succeeds when the answer holds exactly one question, of the query's type, whose name equals the
// query's name (ASCII letters compared without regard to case). Otherwise fails with "bad question
// section: ..." saying which of the three differs, such as
// `bad question section: mismatched name "other.test."`.
[[nodiscard]] Result<void> checkQuestion(const ldns_pkt& answer, const dnsQuery& query);

}  // namespace kelvaro
