// Start-up and the run sequence: each stage runs only when every earlier one succeeded; a failure
// ends the run through the critical-error exit.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "command_line/arguments.h"
#include "https/tls_setup.h"
#include "registration/do_whois.h"
#include "registration/report/local_time.h"
#include "registration/report/whois_report.h"
#include "report.h"
#include "resolution/dns_stages.h"
#include "run_deadline.h"
#include "settings.h"

namespace kelvaro {
namespace {

// Running out of memory ends the run as a critical error from the very first allocation: this runs
// before the static initialisers of the program and of the C++ library linked into it (a
// constructor of priority 101 comes before them all), which allocate too.
[[gnu::constructor(101)]] void endOutOfMemoryFromTheStart() { endOutOfMemoryAsCriticalError(); }

// Guards the run against the surroundings it was started in, before anything else runs. A run
// started with 0, 1 or 2 closed would get that number for the first socket it opens, and the
// report writer would then write into the connection: /dev/null takes each such place first. When
// even that cannot be opened the run ends at once with status 1, since there is nowhere to say why.
// A write to a pipe whose reader has gone then fails with EPIPE, which the report writer ignores,
// instead of ending the run by SIGPIPE; sockets send with MSG_NOSIGNAL anyway. Last, the local zone
// is fixed before the first time conversion of any library.
void prepareProcess() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Every lower number is open by now, so /dev/null gets fd.
    if (open("/dev/null", O_RDWR) != fd) std::_Exit(1);
  }
  std::signal(SIGPIPE, SIG_IGN);
  settleLocalZone();
}

// Hands a failed stage's error to the critical-error exit, in the run sequence's words for that
// stage when it has any.
template <typename T>
void checkStage(const Result<T>& result, std::string_view context = {}) {
  if (!result) check(context.empty() ? result.error() : wrap(context, result.error()));
}

[[noreturn]] void runSequence() {
  // The backstop for what the platform reads or waits on beyond the stages' own limits, up to the
  // decoded record.
  watchRunDeadline(runDeadline(settings::_timeout, settings::_timeoutWhois));
  runWaitingFor("can't get system resolvers");
  checkStage(guarded([] { return resolverStage("/etc/resolv.conf"); }),
             "can't get system resolvers");
  // Every HTTPS exchange of the run shares one trust store and one TLS session cache.
  runWaitingFor("can't set up TLS");
  auto tls = guarded(newTlsContext);
  checkStage(tls, "can't set up TLS");
  const auto address = dnsStages(*tls);
  checkStage(address);
  runWaitingFor("can't finish whois request");
  const auto record = guarded([&] { return doWhois(*address, *tls); });
  checkStage(record, "can't finish whois request");
  // The record is complete: the report waits only on the reader of standard error, however slow.
  stopRunDeadline();
  checkStage(guarded([&]() -> Result<void> {
               printWhoisReport(*record);
               return {};
             }),
             "can't print whois report");
  std::exit(0);
}

}  // namespace
}  // namespace kelvaro

int main(int argc, char** argv) {
  using namespace kelvaro;
  prepareProcess();
  {
    // Released before the run: the run ends the process without returning here.
    std::optional<std::string_view> programPath;
    std::vector<std::string_view> args;
    if (argc > 0 && argv[0] != nullptr) {
      programPath = argv[0];
      for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    }
    startUp(programPath, args);
  }
  runSequence();
}
