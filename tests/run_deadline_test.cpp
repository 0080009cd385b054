#include "run_deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "report.h"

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
