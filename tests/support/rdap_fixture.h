// The RDAP test services (tests/e2e/fixtures/rdap_server.js), started once per test suite as a
// child process and stopped by its PID.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "support/loopback_fixture.h"

namespace testSupport {

struct rdapFixture {
  std::optional<loopbackFixture> process;
  std::map<std::string, int> ports;  // main, h1, self, proxied, plain, proxy, sproxy, selfproxy
  std::string failure;               // why the services did not start

  // Starts the services and waits (bounded) for their ready line.
  void start();
  // Stops them with SIGTERM, then SIGKILL if they have not ended within three seconds.
  void stop() { process.reset(); }
};

}  // namespace testSupport
