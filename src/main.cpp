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
#include "settings.h"

namespace {

// Looks up the name and returns the one address that the rest of the run uses.
Result<std::string> addressStage(dnsQuestions& questions) {
  report::printf("URL:\t{}\n", settings::_addrToResolve);
  const auto response = dnsLookup(questions);
  if (!response) return fail("can't finish DNS lookup", response.error());
  if (!response->Response || response->Zero) return fail("response from DNS doesn't contain IP");
  auto address = returnSingularIP(*response, settings::_ipv);
  if (address.empty()) return fail("no IP found");
  report::printf("IP:\t{}\n", address);
  return address;
}

Result<void> echStage(dnsQuestions& questions) {
  const auto advertised = dnsLookupECH(questions);
  if (!advertised) return fail("can't finish DNS lookup with HTTPS RRTYPE", advertised.error());
  report::printf("ECH:\t{}\n", *advertised);
  return {};
}

// The two stages that ask the resolver. What their questions share goes away when this returns,
// closing the connections kept between the questions, before a failure ends the process with
// _Exit (which runs no destructor). Kept out of line: inlined into main, its locals took over the
// stack slot of main's argument list, which memcheck then counts as lost at a failed run's _Exit.
[[gnu::noinline]] Result<std::string> dnsStages(tlsContext& tls) {
  dnsQuestions questions{tls, {}};
  auto address = addressStage(questions);
  if (!address) return address;
  if (auto ech = echStage(questions); !ech) return std::unexpected(ech.error());
  return address;
}

[[noreturn]] void runSequence() {
  if (auto fixed = resolverStage("/etc/resolv.conf"); !fixed) {
    exitWith(wrap("can't get system resolvers", fixed.error()));
  }
  // Every HTTPS exchange of the run shares one trust store and one TLS session cache.
  auto tls = newTlsContext();
  if (!tls) exitWith(wrap("can't set up TLS", tls.error()));
  const auto address = dnsStages(*tls);
  if (!address) exitWith(address.error());
  const auto record = doWhois(*address, *tls);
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
