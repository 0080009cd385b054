#include "report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

using namespace kelvaro;

namespace {

template <typename Write>
std::string captured(Write write) {
  testing::internal::CaptureStderr();
  write();
  return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(ReportWriter, AddsOneLineEndOnlyWhenMissing) {
  EXPECT_EQ(captured([] { report::message("DNS:\tx"); }), "DNS:\tx\n");
  EXPECT_EQ(captured([] { report::message("DNS:\tx\n"); }), "DNS:\tx\n");
  EXPECT_EQ(captured([] { report::message("DNS:\tx\n\n"); }), "DNS:\tx\n\n");
  EXPECT_EQ(captured([] { report::message(""); }), "\n");
  EXPECT_EQ(captured([] { report::printf("IP:\t{}\n", "192.0.2.1"); }), "IP:\t192.0.2.1\n");
}

TEST(ReportWriter, JoinsValuesWithOneBlank) {
  EXPECT_EQ(captured([] { report::line(); }), "\n");
  EXPECT_EQ(captured([] { report::line("a", 12, Error{"b c"}); }), "a 12 b c\n");
  EXPECT_EQ(captured([] { report::line("", ""); }), " \n");
}

TEST(Check, ReturnsWithoutErrorAndExitsWithOne) {
  EXPECT_EQ(captured([] { check(std::nullopt); }), "");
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
  // Any other exception that escapes is a fault of the program's own and still aborts.
  EXPECT_EXIT(
      {
        endOutOfMemoryAsCriticalError();
        std::thread([] { throw std::runtime_error("fault"); }).join();
      },
      testing::KilledBySignal(SIGABRT), "terminate called after throwing.*runtime_error");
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
