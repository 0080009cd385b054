#include "run_deadline.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <string_view>

#include "report.h"

namespace kelvaro {

namespace {

std::atomic<const char*> waitingFor{"starting up"};

// The end of the deadline's line, made before the alarm is set: the handler may not allocate.
std::array<char, 96> deadlineText{};
std::size_t deadlineTextSize = 0;

void onDeadline(int /*signal*/) {
  checkFromSignal(waitingFor.load(), ": still waiting after ",
                  std::string_view(deadlineText.data(), deadlineTextSize));
}

}  // namespace

std::chrono::seconds runDeadline(std::int64_t dnsTimeout, std::int64_t rdapTimeout) {
  if (dnsTimeout <= 0 || rdapTimeout <= 0) return std::chrono::seconds(0);
  return std::chrono::seconds(14 * dnsTimeout + rdapTimeout + 5);
}

// An alarm rather than a thread of its own: a thread still asleep when the process ends would be
// left behind with what it holds. libcurl is told never to use signals (CURLOPT_NOSIGNAL), so the
// alarm is the process's one.
void watchRunDeadline(std::chrono::seconds limit) {
  if (limit.count() <= 0) return;
  const auto written = fmt::format_to_n(deadlineText.data(), deadlineText.size(),
                                        "{} s, past every time limit of the run\n", limit.count());
  deadlineTextSize = std::min(written.size, deadlineText.size());
  struct sigaction action {};
  action.sa_handler = onDeadline;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGALRM, &action, nullptr) != 0) return;  // no backstop; the stages' limits hold
  ::alarm(static_cast<unsigned>(limit.count()));
}

void stopRunDeadline() { ::alarm(0); }

void runWaitingFor(const char* step) { waitingFor.store(step); }

}  // namespace kelvaro
