// A fixture server started by a test in its own process, listening on an ephemeral loopback port
// (no namespace): for in-process tests of code that can be pointed at a port.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testSupport {

struct loopbackFixture {
  pid_t pid = -1;
  std::uint16_t port = 0;
  std::string output;   // what it printed on standard output, up to "ready"
  std::string logFile;  // the fixture's standard error
  std::string failure;  // set when it did not start

  loopbackFixture() = default;
  loopbackFixture(const loopbackFixture&) = delete;
  loopbackFixture& operator=(const loopbackFixture&) = delete;
  ~loopbackFixture();  // stops the process by its PID, waiting a bounded time
};

// Starts the command, which must print "ready" on a line of standard output within fifteen
// seconds; returns with failure set otherwise. A "port <n>" printed before it sets port.
void startLoopbackFixture(loopbackFixture& fixture, const std::vector<std::string>& command);

// What the fixture has written to its standard error so far.
[[nodiscard]] std::string fixtureLog(const loopbackFixture& fixture);

}  // namespace testSupport
