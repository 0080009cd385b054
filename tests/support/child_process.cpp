/*
 * Implements the child-process helpers with plain system calls. Each read and wait loop checks
 * msLeft, which clamps the time left before the deadline at zero, and stops once it reaches zero.
 */
#include "support/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

extern char** environ;

namespace testSupport {
namespace {

int msLeft(steadyTime deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

cVector::cVector(std::vector<std::string> values) : texts(std::move(values)) {
  // The pointers refer into the strings of texts, so texts must stay unchanged while the object
  // lives; the trailing null ends the vector as execve requires.
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
}

pid_t startChild(char* const* argv, char* const* envp, const int (&descriptors)[3]) {
  const pid_t pid = fork();
  // The parent gets the child's PID, or -1 when fork fails; only the child goes past this line.
  if (pid != 0) return pid;
  for (int target = 0; target < 3; ++target) {
    if (descriptors[target] < 0) {
      close(target);
    } else {
      dup2(descriptors[target], target);
    }
  }
  // Descriptors 0 to 2 are set up first, in that order; a null envp falls back to this process's
  // environ.
  execve(argv[0], argv, envp != nullptr ? envp : environ);
  // Reached only when execve fails; _exit skips the atexit handlers and stdio flushing that belong
  // to the parent's copy, and 127 marks the failure.
  _exit(127);
}

std::size_t readUntilMarker(int fd, std::string_view marker, steadyTime deadline,
                            std::span<char> buffer) {
  std::size_t used = 0;
  // The marker is searched in everything read so far, so a marker split across two reads is still
  // found.
  while (std::string_view(buffer.data(), used).find(marker) == std::string_view::npos &&
         used < buffer.size() && msLeft(deadline) > 0) {
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, msLeft(deadline)) <= 0) break;
    const ssize_t got = read(fd, buffer.data() + used, buffer.size() - used);
    if (got <= 0) break;
    used += static_cast<std::size_t>(got);
  }
  return used;
}

void copyUntilClosed(int from, int to, steadyTime deadline) {
  char buffer[16 * 1024];
  while (msLeft(deadline) > 0) {
    pollfd watch{from, POLLIN, 0};
    if (poll(&watch, 1, msLeft(deadline)) <= 0) return;
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got <= 0) return;
    for (ssize_t done = 0; done < got;) {
      // write may take fewer bytes than offered, so the rest of the chunk is written again until
      // all of it is out.
      const ssize_t put = write(to, buffer + done, static_cast<std::size_t>(got - done));
      if (put <= 0) return;
      done += put;
    }
  }
}

int waitChild(pid_t pid, steadyTime deadline) {
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0) return -1;
    // Past the deadline the child is killed and then reaped with a blocking wait, so no zombie
    // remains.
    if (msLeft(deadline) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    // Checks the child again every 5 ms.
    const timespec pause{0, 5'000'000};
    nanosleep(&pause, nullptr);
  }
}

void stopChildren(std::span<const pid_t> pids) {
  for (const pid_t pid : pids) kill(pid, SIGTERM);
  // One deadline serves all children, so the waits share three seconds in all rather than three
  // seconds each.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (const pid_t pid : pids) (void)waitChild(pid, deadline);
}

}  // namespace testSupport
