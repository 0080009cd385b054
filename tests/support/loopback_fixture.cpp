#include "support/loopback_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {
namespace {

using clock = std::chrono::steady_clock;

int msLeft(clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads from fd until "ready\n" arrives or the deadline passes; returns what was read.
std::string readUntilReady(int fd, clock::time_point deadline) {
  std::string seen;
  char buffer[256];
  while (seen.find("ready\n") == std::string::npos && msLeft(deadline) > 0) {
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, msLeft(deadline)) <= 0) break;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  return seen;
}

}  // namespace

void startLoopbackFixture(loopbackFixture& fixture, const std::vector<std::string>& command) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "kelvaro-fixture-XXXXXX.log").string();
  const int logFd = mkstemps(pattern.data(), 4);
  int ready[2];
  if (logFd < 0 || pipe2(ready, O_CLOEXEC) != 0) {
    fixture.failure = "no log file or pipe";
    return;
  }
  fixture.logFile = pattern;
  std::vector<std::string> args = command;
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int nullFd = open("/dev/null", O_RDONLY);
    dup2(nullFd, 0);
    dup2(ready[1], 1);
    dup2(logFd, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(ready[1]);
  close(logFd);
  fixture.pid = pid;
  fixture.output = readUntilReady(ready[0], clock::now() + std::chrono::seconds(15));
  close(ready[0]);
  if (pid < 0 || fixture.output.find("ready\n") == std::string::npos) {
    fixture.failure = "fixture did not get ready: " + fixture.output + fixtureLog(fixture);
    return;
  }
  if (const auto portAt = fixture.output.find("port "); portAt != std::string::npos) {
    fixture.port = static_cast<std::uint16_t>(std::atoi(fixture.output.c_str() + portAt + 5));
  }
}

std::string fixtureLog(const loopbackFixture& fixture) {
  std::ifstream file(fixture.logFile, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

loopbackFixture::~loopbackFixture() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    int status = 0;
    const auto deadline = clock::now() + std::chrono::seconds(3);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (msLeft(deadline) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      const timespec pause{0, 5'000'000};
      nanosleep(&pause, nullptr);
    }
  }
  if (!logFile.empty()) std::filesystem::remove(logFile);
}

}  // namespace e2e
