#include "report.h"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace kelvaro {

namespace {

std::mutex writeLock;

// Whether this thread holds writeLock: an exit on a thread that stopped inside a write (running
// out of memory while a line is made in parts) must not wait for it.
thread_local bool holdingWriteLock = false;

// Whether the bytes that reached standard error so far leave a line open, so that a critical line
// must start with a line end. Changed only once a write has returned with what went out, so a
// signal that cuts a write short finds it true to the output. Read by a signal handler's exit too.
std::atomic<bool> lineOpen{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Whether this thread is inside a write's system call (or its wait for room), and the end of the
// run that a signal handler left to it meanwhile (deferWhileWriting).
thread_local std::atomic<bool> writing{false};
thread_local std::atomic<void (*)()> deferredEnd{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free);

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

// Runs the end that a signal handler left while this thread was inside a write. It returns only
// when another exit is under way; the write then goes on.
void runDeferredEnd() {
  if (const auto end = deferredEnd.exchange(nullptr)) end();
}

// Waits until standard error has room again, when another process made it non-blocking.
void waitForRoom() {
  pollfd ready{STDERR_FILENO, POLLOUT, 0};
  writing.store(true);
  (void)::poll(&ready, 1, -1);
  writing.store(false);
  runDeferredEnd();
}

// Writes the texts one after the other, allocating nothing, so that a run out of memory can still
// say so; the caller holds the lock, or is an exit that may not take it. A short write goes on with
// what it left, a full non-blocking descriptor is waited for, a signal repeats the write; only a
// real failure (EPIPE, EIO, ENOSPC, a closed descriptor) stops, with false.
bool writeAll(std::span<const std::string_view> texts) {
  std::array<iovec, 6> parts{};
  std::size_t count = 0;
  for (const auto text : texts) {
    if (text.empty() || count == parts.size()) continue;
    parts[count++] = {const_cast<char*>(text.data()), text.size()};
  }
  iovec* next = parts.data();
  while (count > 0) {
    writing.store(true);
    const ssize_t written = ::writev(STDERR_FILENO, next, static_cast<int>(count));
    const int failure = errno;
    auto done = static_cast<std::size_t>(written > 0 ? written : 0);
    while (count > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      lineOpen.store(static_cast<const char*>(next->iov_base)[next->iov_len - 1] != '\n');
      ++next;
      --count;
    }
    if (count > 0 && done > 0) {
      lineOpen.store(static_cast<const char*>(next->iov_base)[done - 1] != '\n');
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
    writing.store(false);
    runDeferredEnd();
    if (written > 0 || (written < 0 && failure == EINTR)) continue;
    if (written < 0 && (failure == EAGAIN || failure == EWOULDBLOCK)) {
      waitForRoom();
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

namespace report {

void message(std::string_view text) {
  const bool ended = !text.empty() && text.back() == '\n';
  const std::string_view texts[] = {text, ended ? "" : "\n"};
  (void)writeTexts(texts, lockUse::take);
}

void messageInParts(const std::function<void(const partWriter&)>& make) {
  const heldWriteLock lock;
  bool failed = false;
  char last = 0;
  make([&failed, &last](std::string_view part) {
    if (failed || part.empty()) return;
    const std::string_view texts[] = {part};
    failed = !writeAll(texts);
    last = part.back();
  });
  if (failed || last == '\n') return;
  const std::string_view end[] = {"\n"};
  (void)writeAll(end);
}

bool writeTexts(std::span<const std::string_view> texts, lockUse lock) {
  if (lock == lockUse::skip || holdingWriteLock) return writeAll(texts);
  const heldWriteLock held;
  return writeAll(texts);
}

bool lineLeftOpen() { return lineOpen.load(); }

bool deferWhileWriting(void (*endRun)()) {
  if (!writing.load()) return false;
  deferredEnd.store(endRun);
  return true;
}

}  // namespace report

}  // namespace kelvaro
