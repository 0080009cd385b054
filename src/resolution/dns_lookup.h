// The address lookup and the ECH probe: the two questions that the run asks its resolver.
#pragma once

#include "base/error.h"
#include "https/tls_setup.h"
#include "resolution/message/dns_summary.h"

// Asks for the A (settings::_ipv 4) or AAAA (6) records of settings::_addrToResolve and returns the
// summary of the response; a DNS-over-HTTPS resolver is reached with the run's TLS context. Fails with the query's error or the summary's.
[[nodiscard]] Result<dnsResponse> dnsLookup(tlsContext& tls);

// Asks for the HTTPS record of settings::_addrToResolve and returns whether the presentation text of
// the whole response contains "ech=". Fails with the query's error.
[[nodiscard]] Result<bool> dnsLookupECH(tlsContext& tls);
