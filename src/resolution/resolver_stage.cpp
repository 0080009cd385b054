#include "resolution/resolver_stage.h"

#include "net/url_password.h"
#include "report.h"
#include "resolution/client/system_resolvers.h"
#include "settings.h"

namespace kelvaro {

Result<void> resolverStage(const std::filesystem::path& resolvConf) {
  if (settings::_resolver != "system") {
    // The client hides the password in its own texts likewise (createUpstream).
    report::printf("DNS:\t{}\n\n", hideUrlPassword(settings::_resolver));
    return {};
  }
  auto servers = systemResolvers(resolvConf, 53);
  if (!servers) return std::unexpected(servers.error());
  settings::_resolver = serverAddrText(servers->front());
  report::printf("DNS:\t{} (system)\n\n", settings::_resolver);
  return {};
}

}  // namespace kelvaro
