/*
 * Forks the body with standard error on a pipe asked to shrink to 4096 bytes, sleeps for pause,
 * then copies the pipe to this process's standard error until end of file or the limit. It then
 * ends the process with the child's status.
 */
#include "support/slow_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <thread>

namespace testSupport {

void behindSlowReader(std::chrono::milliseconds pause, const std::function<void()>& body,
                      std::chrono::seconds limit) {
  int ends[2];
  // Exit codes 120 and 121 mark a failed pipe or fork, distinct from a body that ends with 0.
  if (pipe2(ends, O_CLOEXEC) != 0) std::_Exit(120);
  (void)fcntl(ends[1], F_SETPIPE_SZ, 4096);
  const pid_t child = fork();
  if (child < 0) std::_Exit(121);
  if (child == 0) {
    dup2(ends[1], STDERR_FILENO);
    close(ends[0]);
    close(ends[1]);
    body();
    std::_Exit(0);
  }
  // The parent closes its write end, or read would never see end of file.
  close(ends[1]);
  using clock = std::chrono::steady_clock;
  const auto end = clock::now() + limit;
  // During the pause the body's writes block once the pipe is full.
  std::this_thread::sleep_for(pause);
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now());
    if (left.count() <= 0) {
      // After the kill, waitpid collects the child and the exit status becomes 128 + 9 = 137.
      kill(child, SIGKILL);
      break;
    }
    pollfd ready{ends[0], POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t got = read(ends[0], buffer, sizeof buffer);
    if (got <= 0) break;  // every writer has gone
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(STDERR_FILENO, buffer + done, static_cast<std::size_t>(got - done));
      if (put <= 0) break;
      done += put;
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

}  // namespace testSupport
