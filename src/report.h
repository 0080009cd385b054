// The report writer, the program's one output channel (standard error). Every write goes on until
// each of its bytes is out: a full descriptor is waited for, even one that another process made
// non-blocking; only a real failure (a reader gone, a device error) is ignored.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <span>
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

// What the exits (critical_exit.*) need of the writer, and nothing else uses.

// Whether this thread's writes take the writer's lock: an exit in a signal handler may not.
enum class lockUse { take, skip };

// Writes the texts (at most six) one after the other, allocating nothing: under the lock unless
// lock is skip or this thread holds the lock already (then what it was writing stays cut, and the
// texts follow it). Returns false when a write fails.
bool writeTexts(std::span<const std::string_view> texts, lockUse lock);

// Whether the bytes that reached standard error so far leave a line open.
[[nodiscard]] bool lineLeftOpen();

// For a signal handler that would end the run: when this thread is inside a write, endRun is kept
// and called as soon as that write's system call returns (early, when the handler was installed
// without SA_RESTART), once the bytes that went out are counted, and true is returned. Otherwise
// false: nothing is under way, and the handler may end the run itself.
bool deferWhileWriting(void (*endRun)());

}  // namespace report

}  // namespace kelvaro
