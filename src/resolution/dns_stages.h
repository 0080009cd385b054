// What happens to the name: the resolver stage fixes the resolver of the run, then the address
// stage asks it for the name's address and the ECH stage for the name's HTTPS record, each question
// through a client of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/error.h"
#include "https/tls_setup.h"
#include "resolution/client/doh_session.h"
#include "resolution/message/dns_summary.h"
#include "resolution/message/dns_wire.h"

namespace kelvaro {

// When settings::_resolver is "system", replaces it by the first entry of the system resolver list
// read from resolvConf and prints it with "(system)"; otherwise prints the resolver text as it is
// (a password in the option was hidden where the command line was read).
// Fails with the list's error, printing nothing.
[[nodiscard]] Result<void> resolverStage(const std::filesystem::path& resolvConf);

// The address stage, then the ECH stage: prints the "URL:", "IP:" and "ECH:" lines and returns the
// one address that the rest of the run uses. Fails in the words of the stage that failed ("can't
// finish DNS lookup: ...", "response from DNS doesn't contain IP", "no IP found", "can't finish DNS
// lookup with HTTPS RRTYPE: ..."); running out of memory fails the stage with "out of memory". The
// connections kept between the two questions are closed when this returns, either way.
[[nodiscard]] Result<std::string> dnsStages(tlsContext& tls);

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

// One question to the run's resolver: creates a client from settings::_resolver, sends one query
// of the given type for settings::_addrToResolve (a name outside ASCII by its IDNA A-label, as
// lookupName gives it) and closes the client on every way out, handing a DNS-over-HTTPS connection
// to kept. Fails with "can't create an upstream: ..." or "can't resolve '<name>': ..." with the
// name as the settings hold it.
[[nodiscard]] Result<dnsMessage> queryResolver(std::uint16_t type, tlsContext& tls,
                                               keptConnections& kept);

}  // namespace kelvaro
