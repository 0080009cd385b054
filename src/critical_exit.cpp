#include "critical_exit.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <new>

#include "report.h"

namespace kelvaro {

namespace {

// Set by the first exit: a later one writes nothing.
std::atomic<bool> exitUnderWay{false};

// How long an exit waits for the reader of standard error (a full pipe, a terminal paused by its
// user), counted from its start.
constexpr long exitPatienceSeconds = 5;
timespec exitStarted{};

// The exit's own alarm: ends the process once the exit's patience has run out. An alarm that comes
// earlier (the deadline's, generated before the exit took the signal over) is set again for the
// rest, and the write that it interrupted goes on.
void onExitAlarm(int /*signal*/) {
  const int saved = errno;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long waited = now.tv_sec - exitStarted.tv_sec;
  if (waited >= exitPatienceSeconds) std::_Exit(1);
  ::alarm(static_cast<unsigned>(exitPatienceSeconds - waited));
  errno = saved;
}

// Makes the caller the run's one exit, or returns false when another exit is under way. From then
// on the alarm signal is the exit's own, on this thread too (a signal handler's exit runs with it
// blocked), so that a write that the reader never takes cannot hold the process.
bool takeTheExit() {
  if (exitUnderWay.exchange(true)) return false;
  clock_gettime(CLOCK_MONOTONIC, &exitStarted);
  struct sigaction patience {};
  patience.sa_handler = onExitAlarm;
  sigemptyset(&patience.sa_mask);
  (void)sigaction(SIGALRM, &patience, nullptr);
  sigset_t alarmOnly;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  (void)pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
  ::alarm(static_cast<unsigned>(exitPatienceSeconds));
  return true;
}

// For a thread that finds another exit under way: that exit ends the process.
[[noreturn]] void waitForTheExit() {
  for (;;) ::pause();
}

// Writes "Critical error: " and the texts as a line of its own and ends the process.
[[noreturn]] void endWithLine(report::lockUse lock, std::string_view first, std::string_view second,
                              std::string_view third) {
  const std::string_view texts[] = {report::lineLeftOpen() ? "\n" : "", "Critical error: ", first,
                                    second, third};
  (void)report::writeTexts(texts, lock);
  // No atexit handler or static destructor runs: a failure may leave a host look-up thread running
  // past its time-out, and tearing the libraries' globals down under it could crash the process
  // after its last line. Every stage has already released what it opened.
  std::_Exit(1);
}

[[noreturn]] void endOutOfMemory() {
  if (!takeTheExit()) waitForTheExit();
  endWithLine(report::lockUse::take, "out of memory\n", "", "");
}

// Memory set aside at start-up and given back when an allocation fails, so that the exception and
// the failure's line can still be made when the failed allocation found the last of it. A failure
// that a library handles by itself (a nothrow allocation) uses it up too.
constexpr std::size_t spareBytes = std::size_t{64} * 1024;
std::atomic<void*> spare{nullptr};

void releaseSpare() { std::free(spare.exchange(nullptr)); }

// How many exceptions were in flight on this thread once the new handler threw its last
// std::bad_alloc, that one included.
thread_local int inFlightWithFailure = 0;

// The new handler: the first failed allocation gives the spare back and throws, as every later one
// does.
void throwOnFailedAllocation() {
  releaseSpare();
  inFlightWithFailure = std::uncaught_exceptions() + 1;
  throw std::bad_alloc();
}

// Whether the exceptions in flight still count the last std::bad_alloc of the new handler: one
// that reaches a function that may not throw calls std::terminate with no exception at hand, but
// still in flight. One that was caught on the way does not count, even when terminate comes later.
bool failureInFlight() {
  const int inFlight = std::uncaught_exceptions();
  return inFlight > 0 && inFlight == inFlightWithFailure;
}

// Whether a little memory cannot be had now: the C++ library calls std::terminate with no exception
// at hand when it cannot make the one being thrown.
bool noMemoryLeft() {
  void* probe = std::malloc(1024);
  std::free(probe);
  return probe == nullptr;
}

// The previous handler, which reports any other escaped exception and aborts.
std::terminate_handler defaultTerminate = nullptr;

// Ends the process as out of memory when the exception that escaped is a std::bad_alloc, or when
// none is at hand but a failed allocation's is still in flight or no memory is left. Anything else
// (an exception of another kind, std::terminate called by itself) goes to the previous handler,
// however many allocations failed and were handled before.
[[noreturn]] void terminateOnOutOfMemory() {
  if (const auto escaped = std::current_exception()) {
    releaseSpare();  // rethrowing below allocates
    try {
      std::rethrow_exception(escaped);
    } catch (const std::bad_alloc&) {
      endOutOfMemory();
    } catch (...) {  // any other exception: the previous handler reports it
    }
  } else if (failureInFlight() || noMemoryLeft()) {
    endOutOfMemory();
  }
  if (defaultTerminate != nullptr) defaultTerminate();
  std::abort();
}

// Whether bytes of memory can be had now: mapped and given back at once.
bool roomFor(std::size_t bytes) {
  if (bytes == 0) return true;
  void* room = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return false;
  (void)::munmap(room, bytes);
  return true;
}

}  // namespace

void check(const std::optional<Error>& err) {
  if (!err) return;
  if (!takeTheExit()) waitForTheExit();
  endWithLine(report::lockUse::take, err->text, "\n", "");
}

void checkFromSignal(std::string_view first, std::string_view second, std::string_view third) {
  if (!takeTheExit()) return;
  endWithLine(report::lockUse::skip, first, second, third);
}

void endOutOfMemoryAsCriticalError(std::size_t headroom) {
  if (spare.load() == nullptr) spare.store(std::malloc(spareBytes));
  if (spare.load() == nullptr || !roomFor(headroom)) endOutOfMemory();
  std::set_new_handler(throwOnFailedAllocation);
  const std::terminate_handler previous = std::set_terminate(terminateOnOutOfMemory);
  if (previous != terminateOnOutOfMemory) defaultTerminate = previous;
}

}  // namespace kelvaro
