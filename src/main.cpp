// Start-up and the run sequence: each stage runs only when every earlier one succeeded; a failure
// ends the run through the critical-error exit.
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "command_line/arguments.h"
#include "https/tls_setup.h"
#include "base/error.h"
#include "registration/do_whois.h"
#include "registration/report/whois_report.h"
#include "report.h"
#include "resolution/dns_lookup.h"
#include "resolution/resolver_stage.h"
#include "resolution/client/upstream.h"
#include "settings.h"

namespace {

// Ends the run from a stage that asked the resolver, closing the connections its clients kept.
[[noreturn]] void lookupFailed(const Error& err) {
  closeKeptConnections();
  exitWith(err);
}

// Looks up the name and returns the one address that the rest of the run uses.
std::string addressStage(tlsContext& tls) {
  report::printf("URL:\t{}\n", settings::_addrToResolve);
  const auto response = dnsLookup(tls);
  if (!response) lookupFailed(wrap("can't finish DNS lookup", response.error()));
  if (!response->Response || response->Zero) lookupFailed({"response from DNS doesn't contain IP"});
  auto address = returnSingularIP(*response, settings::_ipv);
  if (address.empty()) lookupFailed({"no IP found"});
  report::printf("IP:\t{}\n", address);
  return address;
}

// The last stage that asks the resolver: afterwards no connection to it is kept.
void echStage(tlsContext& tls) {
  const auto advertised = dnsLookupECH(tls);
  if (!advertised) {
    lookupFailed(wrap("can't finish DNS lookup with HTTPS RRTYPE", advertised.error()));
  }
  closeKeptConnections();
  report::printf("ECH:\t{}\n", *advertised);
}

[[noreturn]] void runSequence() {
  if (auto fixed = resolverStage("/etc/resolv.conf"); !fixed) {
    exitWith(wrap("can't get system resolvers", fixed.error()));
  }
  // Every HTTPS exchange of the run shares one trust store and one TLS session cache.
  auto tls = newTlsContext();
  if (!tls) exitWith(wrap("can't set up TLS", tls.error()));
  const auto address = addressStage(*tls);
  echStage(*tls);
  const auto record = doWhois(address, *tls);
  if (!record) exitWith(wrap("can't finish whois request", record.error()));
  printWhoisReport(*record);
  std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string_view> programPath;
  std::vector<std::string_view> args;
  if (argc > 0 && argv[0] != nullptr) {
    programPath = argv[0];
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  }
  startUp(programPath, args);
  runSequence();
}
