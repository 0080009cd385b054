#include "resolution/resolver_query.h"

#include <fmt/format.h>

#include "resolution/message/dns_message.h"
#include "resolution/client/upstream.h"
#include "settings.h"

namespace {

struct closeOnExit {
  upstream& client;
  ~closeOnExit() { closeUpstream(client); }
};

}  // namespace

Result<ldnsPkt> queryResolver(std::uint16_t type, tlsContext& tls) {
  upstreamOptions options;
  options.timeout = std::chrono::seconds(settings::_timeout);
  options.skipVerify = settings::_skipVerify;
  auto client = createUpstream(settings::_resolver, options);
  if (!client) return fail("can't create an upstream", client.error());
  const closeOnExit closer{*client};

  const auto failure = [](const Error& cause) {
    return fail(fmt::format("can't resolve '{}'", settings::_addrToResolve), cause);
  };
  const auto query = buildQuery(fullyQualified(settings::_addrToResolve), type);
  if (!query) return failure(query.error());
  auto response = exchange(*client, *query, tls);
  if (!response) return failure(response.error());
  return response;
}
