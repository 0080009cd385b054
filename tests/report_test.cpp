/*
 * Checks the report writer on standard error. message adds a line end only when the text lacks
 * one, and line joins its values with single blanks and ends the line. Output written through a
 * non-blocking pipe that fills up arrives whole and in order, including lines written in parts.
 */
#include "report.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace kelvaro;

namespace {

template <typename Write>
std::string captured(Write write) {
  // Standard error is captured only while write runs, so the returned text is just what it wrote.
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
  // Two empty values still get the blank between them.
  EXPECT_EQ(captured([] { report::line("", ""); }), " \n");
}

// Standard error a pipe that another process made non-blocking, its reader pausing or taking a few
// bytes at a time: a write that finds the pipe full waits for room, so every line arrives whole and
// in order, those made in parts too.
TEST(ReportWriter, LosesNothingThroughAFullNonBlockingPipe) {
  using namespace std::chrono_literals;
  struct {
    std::string name;
    std::size_t piece;
    std::chrono::milliseconds pause;
  } const readers[] = {
      {"a reader that pauses", std::size_t{64} * 1024, 300ms},
      {"a reader of a few bytes at a time", 7, 0ms},
  };
  std::string want;
  // The expected text holds each iteration's two writes, the second made in two parts, as one
  // entity block.
  for (int i = 0; i < 20'000; ++i) {
    want += fmt::format("Entity {}:\n\tHandle:\t\tENT-{}\n\tFull Name:\tvvvv {}\n", i, i, i);
  }
  for (const auto& r : readers) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    // Only the write end is made non-blocking, as another process might leave it, so the writer
    // must wait out a full pipe.
    ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    std::string got;
    std::thread reader([&] {
      std::this_thread::sleep_for(r.pause);
      std::string buffer(r.piece, '\0');
      for (ssize_t n; (n = read(ends[0], buffer.data(), buffer.size())) > 0;) {
        got.append(buffer, 0, static_cast<std::size_t>(n));
      }
    });
    const int saved = dup(STDERR_FILENO);
    // Standard error now writes into the pipe; the saved copy lets it be put back.
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    for (int i = 0; i < 20'000; ++i) {
      report::printf("Entity {}:\n\tHandle:\t\tENT-{}\n", i, i);
      report::messageInParts([i](const report::partWriter& write) {
        write("\tFull Name:\t");
        write(fmt::format("vvvv {}", i));
      });
    }
    dup2(saved, STDERR_FILENO);  // the pipe's last writer goes: the reader meets its end
    close(saved);
    reader.join();
    close(ends[0]);
    EXPECT_EQ(got.size(), want.size()) << r.name;
    // The index of the first differing byte, so a failure points at where the output broke.
    const auto apart = static_cast<std::size_t>(
        std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin());
    EXPECT_TRUE(got == want) << r.name << ": first difference at byte " << apart << ": \""
                             << got.substr(apart, 80) << "\"";
  }
}
