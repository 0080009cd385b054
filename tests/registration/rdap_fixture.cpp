#include "registration/rdap_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "e2e/harness.h"

namespace {

using clock = std::chrono::steady_clock;

int msLeft(clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

void rdapFixture::start() {
  const auto& certs = e2e::certificates();
  if (certs.caFile.empty()) {
    failure = "no test certificates";
    return;
  }
  auto command = e2e::nodeFixture(
      "rdap_server.js",
      {certs.certFile, certs.keyFile, certs.selfSignedCertFile, certs.selfSignedKeyFile});
  std::vector<char*> argv;
  for (auto& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    failure = "no pipe";
    return;
  }
  pid = fork();
  if (pid == 0) {
    dup2(ready[1], 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(ready[1]);
  std::string output;
  const auto deadline = clock::now() + std::chrono::seconds(15);
  while (pid > 0 && output.find("ready\n") == std::string::npos && msLeft(deadline) > 0) {
    pollfd watch{ready[0], POLLIN, 0};
    if (poll(&watch, 1, msLeft(deadline)) <= 0) break;
    char buffer[512];
    const ssize_t got = read(ready[0], buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  close(ready[0]);
  if (output.find("ready\n") == std::string::npos) {
    failure = "the RDAP services did not get ready: " + output;
    return;
  }
  // The first line is a flat object of names and numbers: {"main":40001,"h1":40002,...}
  std::string_view line = std::string_view(output).substr(0, output.find('\n'));
  while (true) {
    const auto open = line.find('"');
    const auto close = line.find('"', open + 1);
    const auto colon = line.find(':', close);
    if (open == std::string_view::npos || close == std::string_view::npos ||
        colon == std::string_view::npos)
      break;
    ports[std::string(line.substr(open + 1, close - open - 1))] =
        std::atoi(line.substr(colon + 1).data());
    line.remove_prefix(colon + 1);
  }
  if (ports.size() < 6) failure = "the RDAP services printed no ports: " + output;
}

void rdapFixture::stop() {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto deadline = clock::now() + std::chrono::seconds(3);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (msLeft(deadline) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid = -1;
}
