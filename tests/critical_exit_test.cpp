// The exits that end a run wherever it stands: the critical-error exit, running out of memory, and
// the one line that either writes, whatever comes meanwhile.
#include "critical_exit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "report.h"
#include "run_deadline.h"
#include "support/slow_reader.h"

using namespace kelvaro;

TEST(Check, ReturnsWithoutErrorAndExitsWithOne) {
  testing::internal::CaptureStderr();
  check(std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EXIT(check(Error{"no IP found"}), testing::ExitedWithCode(1),
              "^Critical error: no IP found\n$");
  EXPECT_EXIT(check(Error{""}), testing::ExitedWithCode(1), "^Critical error: \n$");
}

TEST(Check, RunningOutOfMemoryAnywhereIsACriticalError) {
  EXPECT_EXIT(
      {
        endOutOfMemoryAsCriticalError();
        std::thread([] { throw std::bad_alloc(); }).join();
      },
      testing::ExitedWithCode(1), "^Critical error: out of memory\n$");
  // Any other exception that escapes is a fault of the program's own and still aborts, and so
  // does std::terminate called by itself, even after an allocation failed and was handled.
  EXPECT_EXIT(
      {
        endOutOfMemoryAsCriticalError();
        std::thread([] { throw std::runtime_error("fault"); }).join();
      },
      testing::KilledBySignal(SIGABRT), "terminate called after throwing.*runtime_error");
  EXPECT_EXIT(
      {
        endOutOfMemoryAsCriticalError();
        try {
          std::get_new_handler()();
        } catch (const std::bad_alloc&) {
        }
        std::terminate();
      },
      testing::KilledBySignal(SIGABRT), "terminate called without an active exception");
}

// A line cut in its middle (running out of memory while it is made in parts) is ended before the
// critical line, which is never glued to it, however the run ends: a guard that catches and hands
// the error to check, std::terminate on the thread that still holds the writer's lock (which it
// must not wait for), or an exception that reaches a noexcept function. The alarm ends a child that
// would wait for good.
TEST(Check, CriticalLineStartsALineOfItsOwn) {
  const auto failAllocation = [] {
    if (const auto handler = std::get_new_handler()) handler();
    throw std::bad_alloc();
  };
  const auto cutLine = [](const std::function<void()>& andThen) {
    report::messageInParts([&](const report::partWriter& write) {
      write("\tFull Name:\tvvvv");
      andThen();
    });
  };
  struct {
    std::string name;
    std::function<void()> run;
    std::string want;
  } const cases[] = {
      {"caught by a guard",
       [&] {
         try {
           cutLine(failAllocation);
         } catch (const std::bad_alloc&) {
           check(Error{"can't print whois report: out of memory"});
         }
       },
       "^\tFull Name:\tvvvv\nCritical error: can't print whois report: out of memory\n$"},
      {"terminate under the lock",
       [&] {
         cutLine([&] {
           try {
             failAllocation();
           } catch (const std::bad_alloc&) {
             std::terminate();
           }
         });
       },
       "^\tFull Name:\tvvvv\nCritical error: out of memory\n$"},
      {"through a noexcept function", [&]() noexcept { cutLine(failAllocation); },
       "^\tFull Name:\tvvvv\nCritical error: out of memory\n$"},
      {"after a whole line",
       [] {
         report::message("Entity 0:");
         check(Error{"x"});
       },
       "^Entity 0:\nCritical error: x\n$"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          endOutOfMemoryAsCriticalError();
          alarm(5);
          c.run();
        },
        testing::ExitedWithCode(1), c.want)
        << c.name;
  }
}

// The deadline passes while an exit waits for the reader of standard error to make room for its
// line: that line is the only one, and the run's last.
TEST(Check, IsTheOnlyLineWhenTheDeadlinePassesMeanwhile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using namespace std::chrono_literals;
  const std::string page(4095, 'x');
  struct {
    std::string name;
    std::function<void()> end;
    std::string line;
  } const cases[] = {
      {"the critical-error exit", [] { check(Error{"no IP found"}); }, "no IP found"},
      {"running out of memory",
       [] {
         try {
           throw std::bad_alloc();
         } catch (const std::bad_alloc&) {
           std::terminate();
         }
       },
       "out of memory"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(testSupport::behindSlowReader(2500ms,
                                              [&] {
                                                endOutOfMemoryAsCriticalError();
                                                watchRunDeadline(1s);
                                                runWaitingFor("can't finish DNS lookup");
                                                report::message(page + "\n");
                                                c.end();
                                              }),
                testing::ExitedWithCode(1), "^x{4095}\nCritical error: " + c.line + "\n$")
        << c.name;
  }
}
