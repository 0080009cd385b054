#include "resolution/resolver_stage.h"

#include "report.h"
#include "resolution/client/system_resolvers.h"
#include "settings.h"

namespace kelvaro {

Result<void> resolverStage(const std::filesystem::path& resolvConf) {
  if (settings::_resolver != "system") {
    report::printf("DNS:\t{}\n\n", settings::_resolver);
    return {};
  }
  auto servers = systemResolvers(resolvConf, 53);
  if (!servers) return std::unexpected(servers.error());
  settings::_resolver = serverAddrText(servers->front());
  report::printf("DNS:\t{} (system)\n\n", settings::_resolver);
  return {};
}

}  // namespace kelvaro
