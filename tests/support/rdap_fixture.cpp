/*
 * Makes the test certificates, starts rdap_server.js with the CA-signed and self-signed pairs, and
 * parses the map from service name to port out of its first output line.
 */
#include "support/rdap_fixture.h"

#include <cstdlib>
#include <string_view>

#include "support/harness.h"

namespace testSupport {

void rdapFixture::start() {
  const auto& certs = certificates();
  if (certs.caFile.empty()) {
    failure = "no test certificates";
    return;
  }
  process.emplace();
  startLoopbackFixture(
      *process, nodeFixture("rdap_server.js", {certs.certFile, certs.keyFile,
                                               certs.selfSignedCertFile, certs.selfSignedKeyFile}));
  if (!process->failure.empty()) {
    failure = "the RDAP services did not get ready: " + process->failure;
    return;
  }
  // The first line is a flat object of names and numbers: {"main":40001,"h1":40002,...}
  const std::string& output = process->output;
  std::string_view line = std::string_view(output).substr(0, output.find('\n'));
  // Each pass takes the next quoted name and the number after its colon, then drops everything up
  // to that colon, e.g. {"main":40001,"h1":40002} gives main=40001, then h1=40002; atoi stops at
  // the comma or brace.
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
  // Fewer than eight names counts as a failure.
  if (ports.size() < 8) failure = "the RDAP services printed no ports: " + output;
}

}  // namespace testSupport
