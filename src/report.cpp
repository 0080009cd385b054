#include "report.h"

#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <span>

namespace kelvaro {

namespace {

std::mutex writeLock;

// Writes the texts one after the other in one write, allocating nothing, so that a run out of
// memory can still say so; the caller holds the lock. What a short write leaves goes out in further
// writes. Returns false when a write fails.
bool writeLocked(std::span<const std::string_view> texts) {
  std::array<iovec, 4> parts{};
  std::size_t count = 0;
  for (const auto text : texts) {
    if (text.empty() || count == parts.size()) continue;
    parts[count++] = {const_cast<char*>(text.data()), text.size()};
  }
  iovec* next = parts.data();
  while (count > 0) {
    const ssize_t written = ::writev(STDERR_FILENO, next, static_cast<int>(count));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    auto done = static_cast<std::size_t>(written);
    while (count > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
  return true;
}

// The same under the lock shared by every writer; a failed write is ignored.
void writeTexts(std::span<const std::string_view> texts) {
  const std::lock_guard lock(writeLock);
  (void)writeLocked(texts);
}

constexpr std::string_view criticalPrefix = "Critical error: ";

// The previous handler, which reports any other escaped exception and aborts.
std::terminate_handler defaultTerminate = nullptr;

[[noreturn]] void terminateOnOutOfMemory() {
  if (const auto escaped = std::current_exception()) {
    try {
      std::rethrow_exception(escaped);
    } catch (const std::bad_alloc&) {
      const std::string_view texts[] = {criticalPrefix, "out of memory\n"};
      writeTexts(texts);
      std::_Exit(1);
    } catch (...) {
    }
  }
  if (defaultTerminate != nullptr) defaultTerminate();
  std::abort();
}

}  // namespace

namespace report {

void message(std::string_view text) {
  const bool ended = !text.empty() && text.back() == '\n';
  const std::string_view texts[] = {text, ended ? "" : "\n"};
  writeTexts(texts);
}

void messageInParts(const std::function<void(const partWriter&)>& make) {
  const std::lock_guard lock(writeLock);
  bool failed = false;
  char last = 0;
  make([&failed, &last](std::string_view part) {
    if (failed || part.empty()) return;
    const std::string_view texts[] = {part};
    failed = !writeLocked(texts);
    last = part.back();
  });
  if (failed || last == '\n') return;
  const std::string_view end[] = {"\n"};
  (void)writeLocked(end);
}

}  // namespace report

void check(const std::optional<Error>& err) {
  if (!err) return;
  const std::string_view texts[] = {criticalPrefix, err->text, "\n"};
  writeTexts(texts);
  // No atexit handler or static destructor runs: a failure may leave a host look-up thread running
  // past its time-out, and tearing the libraries' globals down under it could crash the process
  // after its last line. Every stage has already released what it opened.
  std::_Exit(1);
}

void checkFromSignal(std::string_view first, std::string_view second, std::string_view third) {
  const std::string_view texts[] = {criticalPrefix, first, second, third};
  (void)writeLocked(texts);
  std::_Exit(1);
}

void endOutOfMemoryAsCriticalError() {
  defaultTerminate = std::set_terminate(terminateOnOutOfMemory);
}

}  // namespace kelvaro
