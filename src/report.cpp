#include "report.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace kelvaro {

namespace report {

namespace {

std::mutex writeLock;

// Returns false when the write fails.
bool writeAll(std::string_view text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

void message(std::string_view text) {
  std::string whole(text);
  if (whole.empty() || whole.back() != '\n') whole += '\n';
  const std::lock_guard lock(writeLock);
  writeAll(whole);
}

void messageInParts(const std::function<void(const partWriter&)>& make) {
  const std::lock_guard lock(writeLock);
  bool failed = false;
  char last = 0;
  make([&failed, &last](std::string_view part) {
    if (failed || part.empty()) return;
    failed = !writeAll(part);
    last = part.back();
  });
  if (!failed && last != '\n') writeAll("\n");
}

}  // namespace report

void check(const std::optional<Error>& err) {
  if (!err) return;
  report::line("Critical error:", *err);
  // No atexit handler or static destructor runs: a failure may leave a host look-up thread running
  // past its time-out, and tearing the libraries' globals down under it could crash the process
  // after its last line. Every stage has already released what it opened.
  std::_Exit(1);
}

}  // namespace kelvaro
