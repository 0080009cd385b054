#include "run_deadline.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <string_view>

#include "critical_exit.h"
#include "report.h"

namespace kelvaro {

namespace {

std::atomic<const char*> waitingFor{"starting up"};

// The end of the deadline's line, made before the alarm is set: the handler may not allocate.
std::array<char, 96> deadlineText{};
std::size_t deadlineTextSize = 0;

// Whether the watch runs: cleared first when it stops, so that a handler already under way on
// another thread does nothing.
std::atomic<bool> watching{false};

// The thread that runs the stages and writes every line. The alarm goes to the process, and any of
// its threads may take it (a host look-up thread, or one of libcurl's resolver threads, inherits
// the signal mask of the thread that makes it), so a handler elsewhere hands it on to this one.
std::atomic<pid_t> runThread{0};

void endPastDeadline() {
  checkFromSignal(waitingFor.load(), ": still waiting after ",
                  std::string_view(deadlineText.data(), deadlineTextSize));
}

// On the run's thread, a write that waits for the reader of standard error is cut short by the
// signal (no restart is asked for), and the line follows once the write has said what went out.
// Should the signal have come just before the write began, the alarm comes again a second later.
void onDeadline(int /*signal*/) {
  const int saved = errno;
  if (watching.load()) {
    if (::gettid() != runThread.load()) {
      (void)::tgkill(::getpid(), runThread.load(), SIGALRM);
    } else if (report::deferWhileWriting(endPastDeadline)) {
      ::alarm(1);
    } else {
      endPastDeadline();
    }
  }
  errno = saved;
}

}  // namespace

std::chrono::seconds runDeadline(std::int64_t dnsTimeout, std::int64_t rdapTimeout) {
  if (dnsTimeout <= 0 || rdapTimeout <= 0) return std::chrono::seconds(0);
  return std::chrono::seconds(14 * dnsTimeout + rdapTimeout + 5);
}

// An alarm rather than a thread of its own: a thread still asleep when the process ends would be
// left behind with what it holds. libcurl is told never to use signals (CURLOPT_NOSIGNAL), so the
// alarm is the watch's alone until an exit takes it over for its own wait (critical_exit.*).
void watchRunDeadline(std::chrono::seconds limit) {
  if (limit.count() <= 0) return;
  const auto written = fmt::format_to_n(deadlineText.data(), deadlineText.size(),
                                        "{} s, past every time limit of the run\n", limit.count());
  deadlineTextSize = std::min(written.size, deadlineText.size());
  runThread.store(::gettid());
  watching.store(true);
  struct sigaction action {};
  action.sa_handler = onDeadline;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGALRM, &action, nullptr) != 0) return;  // no backstop; the stages' limits hold
  ::alarm(static_cast<unsigned>(limit.count()));
}

// Ignoring the signal also discards one that was generated but not yet taken.
void stopRunDeadline() {
  if (!watching.exchange(false)) return;
  ::alarm(0);
  (void)std::signal(SIGALRM, SIG_IGN);
}

void runWaitingFor(const char* step) { waitingFor.store(step); }

}  // namespace kelvaro
