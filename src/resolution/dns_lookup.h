// The address lookup and the ECH probe: the two questions that the run asks its resolver.
#pragma once

#include "base/error.h"
#include "https/tls_setup.h"
#include "resolution/client/doh_session.h"
#include "resolution/message/dns_summary.h"

namespace kelvaro {

// What the run's two questions share: the run's TLS context, and the DNS-over-HTTPS connection that
// the address question's client leaves open so that the ECH question's client can resume its TLS
// session. Those connections close when this goes away, so its owner keeps it only as long as the
// questions: made before the first and gone before the run ends, whichever way it ends.
struct dnsQuestions {
  tlsContext& tls;
  keptConnections kept;
};

// Asks for the A (settings::_ipv 4) or AAAA (6) records of settings::_addrToResolve and returns the
// summary of the response. Fails with the query's error or the summary's.
[[nodiscard]] Result<dnsResponse> dnsLookup(dnsQuestions& questions);

// Asks for the HTTPS record of settings::_addrToResolve and returns whether the presentation text
// of the whole response contains "ech=". Fails with the query's error.
[[nodiscard]] Result<bool> dnsLookupECH(dnsQuestions& questions);

}  // namespace kelvaro
