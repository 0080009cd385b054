// Loaded into the binary with LD_PRELOAD: an alarm asked for any number of seconds is set for the
// number that KELVARO_ALARM_SECONDS holds instead, so that a test reaches the whole-run deadline in
// a second or two; alarm(0) still cancels the alarm.
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>

extern "C" unsigned int alarm(unsigned int seconds) noexcept {
  itimerval wanted{};
  if (seconds > 0) {
    const char* shortened = std::getenv("KELVARO_ALARM_SECONDS");
    wanted.it_value.tv_sec = shortened != nullptr ? std::atol(shortened) : seconds;
  }
  itimerval before{};
  if (setitimer(ITIMER_REAL, &wanted, &before) != 0) return 0;
  // Like alarm: the seconds that were left, rounded up.
  return static_cast<unsigned int>(before.it_value.tv_sec + (before.it_value.tv_usec > 0 ? 1 : 0));
}
