// One question to the run's resolver: a client of its own, one exchange, and the client closed
// again.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "https/tls_setup.h"
#include "resolution/client/doh_session.h"
#include "resolution/message/dns_wire.h"

namespace kelvaro {

// Creates a client from settings::_resolver, sends one query of the given type for
// settings::_addrToResolve (a name outside ASCII by its IDNA A-label, as lookupName gives it) and
// closes the client on every way out, handing a DNS-over-HTTPS connection to kept. Fails with
// "can't create an upstream: ..." or "can't resolve '<name>': ..." with the name as the settings
// hold it.
[[nodiscard]] Result<dnsMessage> queryResolver(std::uint16_t type, tlsContext& tls,
                                               keptConnections& kept);

}  // namespace kelvaro
