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
#include "critical_exit.h"
#include "https/openssl_memory.h"
#include "https/tls_setup.h"
#include "registration/do_whois.h"
#include "registration/report/local_time.h"
#include "registration/report/whois_report.h"
#include "resolution/dns_stages.h"
#include "run_deadline.h"
#include "settings.h"

namespace kelvaro {
namespace {

// Address space that the libraries' initialisers take between the loader's work and main (a third
// of a MiB, measured on Debian 12 with /proc/self/status), with a margin of three times that.
constexpr std::size_t startUpHeadroom = std::size_t{1} << 20;

// Guards the run against the surroundings it was started in, before anything else runs: from the
// executable's pre-initialisation array, ahead of the initialiser of every shared library (the C++
// library's, libcurl's and GnuTLS's among them) and of every static object. The loader has mapped
// and relocated every library and the C library is ready, but no other library has started: only
// system calls, malloc and the C++ library's two handler setters, which store a pointer, are used.
// A run started with 0, 1 or 2 closed would get that number for the first file or socket opened,
// and the report writer would then write into it: /dev/null takes each such place first. When
// even that cannot be opened the run ends at once with status 1, since there is nowhere to say why.
// A write to a pipe whose reader has gone then fails with EPIPE, which the report writer ignores,
// instead of ending the run by SIGPIPE; sockets send with MSG_NOSIGNAL anyway. Last, running out
// of memory becomes a critical error from here on; so does a start without room for the
// libraries' initialisers, which would otherwise fail in their own ways (one prints a line of its
// own and goes on); and OpenSSL allocates through functions that note a failure, which it allows
// only before its first allocation.
void guardProcess(int /*argc*/, char** /*argv*/, char** /*envp*/) {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Every lower number is open by now, so /dev/null gets fd.
    if (open("/dev/null", O_RDWR) != fd) std::_Exit(1);
  }
  std::signal(SIGPIPE, SIG_IGN);
  endOutOfMemoryAsCriticalError(startUpHeadroom);
  (void)watchOpensslAllocations();
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const guardFirst)(int, char**,
                                                                       char**) = guardProcess;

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
  // Before the first time conversion of any library.
  settleLocalZone();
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
