#include "report.h"

#include <gtest/gtest.h>

#include <csignal>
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
