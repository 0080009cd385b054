/*
 * Runs the DNS part of the run in order. resolverStage fixes settings::_resolver, reading
 * resolv.conf when it says "system". dnsStages then asks the address question, followed by the ECH
 * question. Each question creates, uses and closes its own client through queryResolver, while
 * dnsQuestions carries the TLS context and the kept DNS-over-HTTPS connections from the first
 * question to the second. Each stage prints its result and wraps a failure in its own words.
 */
#include "resolution/dns_stages.h"

#include <fmt/format.h>

#include "report.h"
#include "resolution/client/system_resolvers.h"
#include "resolution/client/upstream.h"
#include "resolution/message/dns_query.h"
#include "resolution/message/presentation.h"
#include "run_deadline.h"
#include "settings.h"

namespace kelvaro {

namespace {

constexpr std::uint16_t typeA = 1;
constexpr std::uint16_t typeAAAA = 28;
constexpr std::uint16_t typeHTTPS = 65;

// Closes the client on whichever return queryResolver takes, handing any DNS-over-HTTPS connection
// to kept.
struct closeOnExit {
  upstream& client;
  keptConnections& kept;
  ~closeOnExit() { closeUpstream(client, kept); }
};

// Looks up the name and returns the one address that the rest of the run uses.
Result<std::string> addressStage(dnsQuestions& questions) {
  runWaitingFor("can't finish DNS lookup");
  report::printf("URL:\t{}\n", settings::_addrToResolve);
  const auto response = guarded([&] { return dnsLookup(questions); });
  if (!response) return fail("can't finish DNS lookup", response.error());
  // Fails when the summary has no Response or has Zero set, before any address is picked from it.
  if (!response->Response || response->Zero) return fail("response from DNS doesn't contain IP");
  auto address = returnSingularIP(*response, settings::_ipv);
  // An empty string from returnSingularIP counts as no address found.
  if (address.empty()) return fail("no IP found");
  report::printf("IP:\t{}\n", address);
  return address;
}

Result<void> echStage(dnsQuestions& questions) {
  runWaitingFor("can't finish DNS lookup with HTTPS RRTYPE");
  const auto advertised = guarded([&] { return dnsLookupECH(questions); });
  if (!advertised) return fail("can't finish DNS lookup with HTTPS RRTYPE", advertised.error());
  report::printf("ECH:\t{}\n", *advertised);
  return {};
}

}  // namespace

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

// What the two questions share goes away when this returns, closing the connections kept between
// them, before a failure ends the process with _Exit (which runs no destructor).
Result<std::string> dnsStages(tlsContext& tls) {
  dnsQuestions questions{tls, {}};
  auto address = addressStage(questions);
  // The ECH stage runs only after an address was found, and its failure discards that address.
  if (!address) return address;
  if (auto ech = echStage(questions); !ech) return std::unexpected(ech.error());
  return address;
}

Result<dnsResponse> dnsLookup(dnsQuestions& questions) {
  const auto response =
      queryResolver(settings::_ipv == 6 ? typeAAAA : typeA, questions.tls, questions.kept);
  if (!response) return std::unexpected(response.error());
  return summarizeResponse(*response);
}

Result<bool> dnsLookupECH(dnsQuestions& questions) {
  const auto response = queryResolver(typeHTTPS, questions.tls, questions.kept);
  if (!response) return std::unexpected(response.error());
  return presentationText(*response).find("ech=") != std::string::npos;
}

Result<dnsMessage> queryResolver(std::uint16_t type, tlsContext& tls, keptConnections& kept) {
  upstreamOptions options;
  options.timeout = std::chrono::seconds(settings::_timeout);
  options.skipVerify = settings::_skipVerify;
  auto client = createUpstream(settings::_resolver, options);
  if (!client) return fail("can't create an upstream", client.error());
  // Declared after the creation check, so a failed creation leaves nothing to close, and every
  // return below runs its destructor.
  const closeOnExit closer{*client, kept};

  const auto failure = [](const Error& cause) {
    return fail(fmt::format("can't resolve '{}'", settings::_addrToResolve), cause);
  };
  // A name that cannot be made into a query fails under the same "can't resolve" wording as a
  // failed exchange.
  const auto query = queryForName(settings::_addrToResolve, type);
  if (!query) return failure(query.error());
  auto response = exchange(*client, *query, tls);
  if (!response) return failure(response.error());
  return response;
}

}  // namespace kelvaro
