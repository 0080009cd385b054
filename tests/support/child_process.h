// Child processes for the tests: starting a command on given standard descriptors, reading its
// output up to a marker, and waiting for or stopping it, every wait bounded by a deadline. The
// functions that run between fork and exec make only system calls, so the namespace holder of the
// harness can use them in its own forked process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testSupport {

using steadyTime = std::chrono::steady_clock::time_point;

// An argument or environment vector whose C pointers stay valid for as long as the object lives.
struct cVector {
  std::vector<std::string> texts;
  std::vector<char*> pointers;
  explicit cVector(std::vector<std::string> values);
  cVector(const cVector&) = delete;
  cVector& operator=(const cVector&) = delete;
  [[nodiscard]] char* const* get() const { return pointers.data(); }
};

// Forks and runs argv[0] (a path, not searched) with the environment envp, or this process's own
// when envp is null. The child's descriptors 0, 1 and 2 become descriptors[0..2]; where one is -1,
// that descriptor is closed instead. Returns the child's PID, or -1 when the fork failed.
[[nodiscard]] pid_t startChild(char* const* argv, char* const* envp, const int (&descriptors)[3]);

// Reads from fd into buffer until what was read holds marker, the buffer is full, the other end
// closes or the deadline passes. Returns the number of bytes read; allocates nothing.
[[nodiscard]] std::size_t readUntilMarker(int fd, std::string_view marker, steadyTime deadline,
                                          std::span<char> buffer);

// Copies what comes from one descriptor to the other until the writing end closes or the deadline
// passes; allocates nothing.
void copyUntilClosed(int from, int to, steadyTime deadline);

// Waits for the child until the deadline and kills it (SIGKILL) when the deadline passes. Returns
// its wait status, or -1 when it had to be killed or could not be waited for.
int waitChild(pid_t pid, steadyTime deadline);

// Sends SIGTERM to each child, waits up to three seconds in all for them to end and kills those
// still running (SIGKILL).
void stopChildren(std::span<const pid_t> pids);

}  // namespace testSupport
