// The DNS-over-HTTPS side of a resolver client: its HTTP client, set up at the first exchange and
// rebuilt after a failed one.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "error.h"
#include "resolution/dns_message.h"
#include "resolution/doh_exchange.h"
#include "resolution/doh_target.h"
#include "resolution/ip_address.h"
#include "resolution/ldns_handles.h"

// Resolves the server's host name to its addresses in connection order, or fails with the
// resolution's error.
using hostResolver = std::function<Result<std::vector<ipAddress>>(std::string_view host)>;

struct dohSession {
  dohTarget target;
  dohSettings settings;
  std::optional<dohHttpClient> http;  // none before the first exchange
};

// Exchanges one query. The first call sets up the HTTP client, resolving the host with resolve when
// it is a domain name; that failure is "failed to init http client: initializing http transport:
// bootstrapping <server>: <cause>" and nothing is sent. After a failed request the HTTP client is
// rebuilt; should that fail too, the error is "returned: <request error>, deferred: <rebuild
// error>", both quoted.
[[nodiscard]] Result<ldnsPkt> dohExchange(dohSession& session, const dnsQuery& query,
                                          const hostResolver& resolve);

// Releases the session's HTTP client. Its open connection is left to the end of the process:
// libcurl drops an HTTP/2 connection without a TLS close, which would make the TLS session that the
// next client is to resume unusable.
void closeDohSession(dohSession& session);
