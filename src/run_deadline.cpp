#include "run_deadline.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "report.h"

namespace kelvaro {

namespace {

std::atomic<const char*> waitingFor{"starting up"};

}  // namespace

std::chrono::seconds runDeadline(std::int64_t dnsTimeout, std::int64_t rdapTimeout) {
  if (dnsTimeout <= 0 || rdapTimeout <= 0) return std::chrono::seconds(0);
  return std::chrono::seconds(14 * dnsTimeout + rdapTimeout + 5);
}

void watchRunDeadline(std::chrono::seconds limit) {
  if (limit.count() <= 0) return;
  const auto until = std::chrono::steady_clock::now() + limit;
  try {
    // Never joined: the process ends by exit or _Exit, with this thread asleep or ending it.
    std::thread([until, limit] {
      std::this_thread::sleep_until(until);
      report::line("Critical error:", std::string(waitingFor.load()) + ": still waiting after " +
                                          std::to_string(limit.count()) +
                                          " s, past every time limit of the run");
      std::_Exit(1);
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread there is no backstop; the stages' own limits still hold.
  }
}

void runWaitingFor(const char* step) { waitingFor.store(step); }

}  // namespace kelvaro
