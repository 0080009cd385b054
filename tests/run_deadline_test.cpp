#include "run_deadline.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "report.h"
#include "support/slow_reader.h"

using namespace kelvaro;

TEST(RunDeadline, IsJustPastTheLongestRunTheLimitsAllow) {
  struct {
    std::int64_t dns, rdap, want;
  } const cases[] = {
      {6, 6, 95},  // the compiled-in limits
      {1, 1, 20},
      {0, 6, 0},  // no DNS limit: no deadline
      {6, 0, 0},  // no RDAP limit: no deadline
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runDeadline(c.dns, c.rdap).count(), c.want) << c.dns << " " << c.rdap;
  }
}

// When the deadline passes, the run ends with status 1 and a line that names what it waited on.
TEST(RunDeadlineDeathTest, EndsTheRunNamingTheWaitingStep) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        watchRunDeadline(std::chrono::seconds(1));
        runWaitingFor("can't finish whois request");
        std::this_thread::sleep_for(std::chrono::seconds(30));
      },
      testing::ExitedWithCode(1),
      "^Critical error: can't finish whois request: still waiting after 1 s, past every time "
      "limit of the run\n$");
}

// A line still being written when the deadline passes is cut there, and the deadline's line starts
// a line of its own.
TEST(RunDeadlineDeathTest, StartsItsLineOnALineOfItsOwn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        watchRunDeadline(std::chrono::seconds(1));
        runWaitingFor("can't finish whois request");
        report::messageInParts([](const report::partWriter& write) {
          write("\tFull Name:\tvvvv");
          std::this_thread::sleep_for(std::chrono::seconds(30));
        });
      },
      testing::ExitedWithCode(1),
      "^\tFull Name:\tvvvv\nCritical error: can't finish whois request: still waiting after 1 s, "
      "past every time limit of the run\n$");
}

// A deadline stopped after its alarm came but before the signal was taken (here it waits, blocked):
// no alarm of a stopped deadline acts, and the run goes on to its end.
TEST(RunDeadlineDeathTest, StaysStoppedWithItsSignalPending) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        sigset_t alarmOnly;
        sigemptyset(&alarmOnly);
        sigaddset(&alarmOnly, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarmOnly, nullptr);
        watchRunDeadline(std::chrono::seconds(1));
        runWaitingFor("can't finish whois request");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        stopRunDeadline();
        pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
        report::message("Registration:\t18 Feb 2009 12:22:04 UTC");
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "^Registration:\t18 Feb 2009 12:22:04 UTC\n$");
}

// Standard error a pipe of one page that its reader leaves full past the deadline: the deadline
// ends a run whose write waits for room, whichever thread takes its signal. Its line starts a new
// line exactly when the bytes that went out left one open, and it waits for the reader five seconds
// at the most: a reader that comes back later finds no line.
TEST(RunDeadlineDeathTest, EndsARunThatWaitsToWrite) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using namespace std::chrono_literals;
  const std::string page(4095, 'x');
  const std::string line = "Critical error: can't finish DNS lookup: still waiting after ";
  const std::string past = " s, past every time limit of the run\n$";
  struct {
    std::string name;
    std::string written;         // the page that fills the pipe, and what follows it
    bool signalOnAnotherThread;  // the signal raised on a thread that is not the run's
    std::chrono::milliseconds readerPause;
    std::string want;
  } const cases[] = {
      {"a line ended", page + "\n", false, 2500ms, "^x{4095}\n" + line + "1" + past},
      {"a line cut", page + "x", false, 2500ms, "^x{4096}\n" + line + "1" + past},
      {"the signal on another thread", page + "\n", true, 2500ms,
       "^x{4095}\n" + line + "3600" + past},
      {"a reader back after the exit's wait", page + "\n", false, 7500ms, "^x{4095}\n$"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        testSupport::behindSlowReader(c.readerPause,
                                      [&] {
                                        watchRunDeadline(c.signalOnAnotherThread ? 3600s : 1s);
                                        runWaitingFor("can't finish DNS lookup");
                                        if (c.signalOnAnotherThread) {
                                          std::thread([] {
                                            std::this_thread::sleep_for(1s);
                                            pthread_kill(pthread_self(), SIGALRM);
                                            std::this_thread::sleep_for(3600s);
                                          }).detach();
                                        }
                                        report::message(c.written);
                                        report::message("URL:\tweb.shop.test");
                                      }),
        testing::ExitedWithCode(1), c.want)
        << c.name;
  }
}
