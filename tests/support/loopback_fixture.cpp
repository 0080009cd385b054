/*
 * Starts a fixture command as a child with /dev/null as standard input, a pipe as standard output
 * and a fresh temporary log file as standard error. It reads the pipe until "ready\n" or until
 * fifteen seconds pass, and takes the port from a "port <n>" in what it read. The destructor stops
 * the process and removes the log, so a failed start still cleans up what it made.
 */
#include "support/loopback_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/child_process.h"

namespace testSupport {

void startLoopbackFixture(loopbackFixture& fixture, const std::vector<std::string>& command) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "kelvaro-fixture-XXXXXX.log").string();
  // mkstemps keeps the four-character ".log" suffix while replacing XXXXXX.
  const int logFd = mkstemps(pattern.data(), 4);
  int ready[2];
  if (logFd < 0 || pipe2(ready, O_CLOEXEC) != 0) {
    fixture.failure = "no log file or pipe";
    return;
  }
  fixture.logFile = pattern;
  const cVector argv(command);
  const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t pid = startChild(argv.get(), nullptr, {nullFd, ready[1], logFd});
  close(ready[1]);
  close(logFd);
  if (nullFd >= 0) close(nullFd);
  fixture.pid = pid;
  // The first line may list many ports, so the limit is generous.
  fixture.output.resize(std::size_t{64} * 1024);
  fixture.output.resize(readUntilMarker(ready[0], "ready\n",
                                        std::chrono::steady_clock::now() + std::chrono::seconds(15),
                                        fixture.output));
  close(ready[0]);
  if (pid < 0 || fixture.output.find("ready\n") == std::string::npos) {
    fixture.failure = "fixture did not get ready: " + fixture.output + fixtureLog(fixture);
    return;
  }
  if (const auto portAt = fixture.output.find("port "); portAt != std::string::npos) {
    // atoi stops at the first non-digit, e.g. "port 40001\nready\n" gives 40001.
    fixture.port = static_cast<std::uint16_t>(std::atoi(fixture.output.c_str() + portAt + 5));
  }
}

std::string fixtureLog(const loopbackFixture& fixture) {
  const std::ifstream file(fixture.logFile, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

loopbackFixture::~loopbackFixture() {
  if (pid > 0) stopChildren({&pid, 1});
  if (!logFile.empty()) std::filesystem::remove(logFile);
}

}  // namespace testSupport
