#include "report.h"

#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <span>

namespace kelvaro {

namespace {

std::mutex writeLock;

// Whether this thread holds writeLock: the critical-error exit on a thread that stopped inside a
// write (running out of memory while a line is made in parts) must not wait for it.
thread_local bool holdingWriteLock = false;

// Whether the bytes written so far leave a line open, so that a critical line must start with a
// line end. Set before each write, which a signal may interrupt after part of it went out, and
// then to whether the last byte written ended a line. Read by the signal handler's exit too.
std::atomic<bool> lineOpen{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// writeLock, marked as held by this thread while it is.
class heldWriteLock {
 public:
  heldWriteLock() : lock(writeLock) { holdingWriteLock = true; }
  heldWriteLock(const heldWriteLock&) = delete;
  heldWriteLock& operator=(const heldWriteLock&) = delete;
  ~heldWriteLock() { holdingWriteLock = false; }

 private:
  std::lock_guard<std::mutex> lock;
};

// Writes the texts one after the other in one write, allocating nothing, so that a run out of
// memory can still say so; the caller holds the lock, or is the critical-error exit. What a short
// write leaves goes out in further writes. Returns false when a write fails.
bool writeLocked(std::span<const std::string_view> texts) {
  std::array<iovec, 6> parts{};
  std::size_t count = 0;
  for (const auto text : texts) {
    if (text.empty() || count == parts.size()) continue;
    parts[count++] = {const_cast<char*>(text.data()), text.size()};
  }
  iovec* next = parts.data();
  bool open = lineOpen.load();
  while (count > 0) {
    lineOpen.store(true);
    const ssize_t written = ::writev(STDERR_FILENO, next, static_cast<int>(count));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    auto done = static_cast<std::size_t>(written);
    while (count > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      open = static_cast<const char*>(next->iov_base)[next->iov_len - 1] != '\n';
      ++next;
      --count;
    }
    if (count > 0 && done > 0) {
      open = static_cast<const char*>(next->iov_base)[done - 1] != '\n';
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
  lineOpen.store(open);
  return count == 0;
}

// The same under the lock shared by every writer; a failed write is ignored.
void writeTexts(std::span<const std::string_view> texts) {
  const heldWriteLock lock;
  (void)writeLocked(texts);
}

constexpr std::string_view criticalPrefix = "Critical error: ";

// Writes "Critical error: " and the texts as a line of its own: behind a line end when the bytes
// written so far left a line open. The caller holds the lock or may not take it.
void writeCriticalLocked(std::string_view first, std::string_view second, std::string_view third) {
  const std::string_view texts[] = {lineOpen.load() ? "\n" : "", criticalPrefix, first, second,
                                    third};
  (void)writeLocked(texts);
}

// The same under the lock, unless this thread holds it already: then what it was writing stays
// cut, and the line follows it.
void writeCritical(std::string_view first, std::string_view second, std::string_view third) {
  if (holdingWriteLock) return writeCriticalLocked(first, second, third);
  const heldWriteLock lock;
  writeCriticalLocked(first, second, third);
}

// Memory set aside at start-up and given back when an allocation fails, so that the exception and
// the failure's line can still be made when the failed allocation found the last of it.
constexpr std::size_t spareBytes = std::size_t{64} * 1024;
std::atomic<void*> spare{nullptr};

// Set once an allocation has failed.
std::atomic<bool> allocationFailed{false};

void releaseSpare() { std::free(spare.exchange(nullptr)); }

// The new handler: the first failed allocation gives the spare back and throws, as every later one
// does.
void throwOnFailedAllocation() {
  allocationFailed.store(true);
  releaseSpare();
  throw std::bad_alloc();
}

[[noreturn]] void endOutOfMemory() {
  writeCritical("out of memory\n", "", "");
  std::_Exit(1);
}

// The previous handler, which reports any other escaped exception and aborts.
std::terminate_handler defaultTerminate = nullptr;

// Ends the process as out of memory when the exception that escaped is a std::bad_alloc, or when
// none is at hand after an allocation failed: an exception that reaches a noexcept function may
// call std::terminate without one, and so does a throw whose exception finds no memory.
[[noreturn]] void terminateOnOutOfMemory() {
  releaseSpare();  // rethrowing below allocates
  if (const auto escaped = std::current_exception()) {
    try {
      std::rethrow_exception(escaped);
    } catch (const std::bad_alloc&) {
      endOutOfMemory();
    } catch (...) {
    }
  } else if (allocationFailed.load()) {
    endOutOfMemory();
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
  const heldWriteLock lock;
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
  writeCritical(err->text, "\n", "");
  // No atexit handler or static destructor runs: a failure may leave a host look-up thread running
  // past its time-out, and tearing the libraries' globals down under it could crash the process
  // after its last line. Every stage has already released what it opened.
  std::_Exit(1);
}

void checkFromSignal(std::string_view first, std::string_view second, std::string_view third) {
  writeCriticalLocked(first, second, third);
  std::_Exit(1);
}

void endOutOfMemoryAsCriticalError() {
  if (spare.load() == nullptr) spare.store(std::malloc(spareBytes));
  if (spare.load() == nullptr) endOutOfMemory();
  std::set_new_handler(throwOnFailedAllocation);
  const std::terminate_handler previous = std::set_terminate(terminateOnOutOfMemory);
  if (previous != terminateOnOutOfMemory) defaultTerminate = previous;
}

}  // namespace kelvaro
