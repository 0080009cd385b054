// The report writer, the program's one output channel (standard error), and the critical-error
// exit.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

// An error prints as its text.
template <>
struct fmt::formatter<kelvaro::Error> : fmt::formatter<std::string_view> {
  template <typename Context>
  auto format(const kelvaro::Error& err, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(err.text, ctx);
  }
};

namespace kelvaro {

namespace report {

// Writes the message to standard error in one write, under a lock shared by every writer, adding a
// line end when the message lacks one. A failed write is ignored.
void message(std::string_view text);

// Writes one message made in parts: make is called once, under the same lock, with a writer that
// writes each part it is given at once, so that no other message comes between the parts. A line
// end follows when the last part lacks one. A failed write is ignored.
using partWriter = std::function<void(std::string_view)>;
void messageInParts(const std::function<void(const partWriter&)>& make);

// Formats with fmt and writes the result as one message.
template <typename... Args>
void printf(fmt::format_string<Args...> format, Args&&... args) {
  message(fmt::format(format, std::forward<Args>(args)...));
}

// Writes the values' plain texts with one blank between two of them, as one line.
template <typename... Args>
void line(const Args&... values) {
  std::string text;
  ((text += fmt::format("{} ", values)), ...);
  if (text.empty()) text += ' ';
  text.back() = '\n';
  message(text);
}

}  // namespace report

// The critical-error exit for a signal handler: writes "Critical error: " and the texts (at most
// three) as one line with one write of its own, taking no lock and allocating nothing, and ends the
// process at once with status 1. The line starts with a line end when what was written before it
// left a line open (a line made in parts, or a write that the signal cut short).
[[noreturn]] void checkFromSignal(std::string_view first, std::string_view second,
                                  std::string_view third);

// The critical-error exit. When err holds an error it writes "Critical error: " and its text as a
// line of its own (behind a line end when what was written before it left a line open), allocating
// nothing, and ends the process at once with status 1, running no clean-up; with no error it
// returns at once. Called on a thread that holds the writer's lock, it writes without waiting for
// it.
void check(const std::optional<Error>& err);

// From the call on, running out of memory where nothing handles it (an allocation that fails
// outside a stage's own guard, or in a thread of the program's own) ends the process as the
// critical-error exit does, with "Critical error: out of memory" and status 1, never an abort or a
// wait for the writer's lock that the same thread holds. Any other exception that escapes still
// aborts. A little memory is set aside for the first failed allocation to give back, so that the
// exception and the failure's line can still be made; when even that cannot be set aside, the
// process ends at once with the same line. Called once, at start-up.
void endOutOfMemoryAsCriticalError();

}  // namespace kelvaro
