#include "resolution/resolver_query.h"

#include <fmt/format.h>

#include "resolution/client/upstream.h"
#include "resolution/message/dns_query.h"
#include "settings.h"

namespace kelvaro {

namespace {

struct closeOnExit {
  upstream& client;
  keptConnections& kept;
  ~closeOnExit() { closeUpstream(client, kept); }
};

}  // namespace

Result<dnsMessage> queryResolver(std::uint16_t type, tlsContext& tls, keptConnections& kept) {
  upstreamOptions options;
  options.timeout = std::chrono::seconds(settings::_timeout);
  options.skipVerify = settings::_skipVerify;
  auto client = createUpstream(settings::_resolver, options);
  if (!client) return fail("can't create an upstream", client.error());
  const closeOnExit closer{*client, kept};

  const auto failure = [](const Error& cause) {
    return fail(fmt::format("can't resolve '{}'", settings::_addrToResolve), cause);
  };
  const auto query = queryForName(settings::_addrToResolve, type);
  if (!query) return failure(query.error());
  auto response = exchange(*client, *query, tls);
  if (!response) return failure(response.error());
  return response;
}

}  // namespace kelvaro
