// Runs the built kelvaro binary inside a private network and mount namespace of its own, with its
// own /etc/hosts and /etc/resolv.conf and with fixture servers started inside the same namespace.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace testSupport {

// How the binary's standard descriptors are set up at its start: 0 reads /dev/null and 1 and 2 are
// files that the result reads back; or 2, or all three, closed; or 2 a pipe whose reading end is
// already closed; or 2 a pipe that is read (into the file) only after the sandbox's readerPause, a
// reader that stops for a while, as a pager does.
enum class startingDescriptors {
  files,
  stderrClosed,
  allClosed,
  stderrReaderGone,
  stderrSlowReader
};

struct sandbox {
  std::string hosts = "127.0.0.1 localhost\n::1 localhost\n";
  std::string resolvConf = "nameserver 127.0.0.1\n";
  // When set, this path (a FIFO, a link to a device) is mounted over /etc/resolv.conf once the
  // fixtures have started, for the binary alone.
  std::string resolvConfSource;
  // Commands started inside the namespace before the binary; each prints "ready" on a line of its
  // own on standard output once it listens, and logs to standard error.
  std::vector<std::vector<std::string>> fixtures;
  // Variables added to (or replacing those of) the test's own environment for the binary.
  std::vector<std::pair<std::string, std::string>> environment;
  // A command that runs the binary, put in front of its path (a memory checker, for example).
  std::vector<std::string> wrapper;
  startingDescriptors descriptors = startingDescriptors::files;
  std::chrono::seconds readerPause{0};  // for stderrSlowReader
  std::chrono::seconds limit{40};
};

struct runResult {
  std::string out;         // the binary's standard output
  std::string err;         // the binary's standard error
  int status = -1;         // exit status, or -1 when it did not exit by itself within the limit
  std::string fixtureLog;  // what the fixtures wrote on standard error
  std::string failure;     // set when the sandbox itself could not be set up
};

// 1 in a build with AddressSanitizer, as GCC (__SANITIZE_ADDRESS__) or clang (__has_feature) tells.
#if defined(__SANITIZE_ADDRESS__)
#define KELVARO_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVARO_SANITIZED_BUILD 1
#endif
#endif
#ifndef KELVARO_SANITIZED_BUILD
#define KELVARO_SANITIZED_BUILD 0
#endif

// True in a build with the sanitizers: their runtime must be the first library loaded, so no
// memory checker can run the binary, and it reserves far more address space than a run uses.
constexpr bool sanitizedBuild() { return KELVARO_SANITIZED_BUILD != 0; }

// Starts the fixtures, runs the binary with the arguments (after its program path), stops the
// fixtures by PID and returns what happened. Every wait is bounded by box.limit.
[[nodiscard]] runResult runKelvaro(const sandbox& box, const std::vector<std::string>& args);

// The node interpreter command for a fixture script in tests/e2e/fixtures, with its arguments.
[[nodiscard]] std::vector<std::string> nodeFixture(const std::string& script,
                                                   std::vector<std::string> args = {});

// Test certificates, made once per test process with the openssl tool: a CA and a server
// certificate that it signed for the test host names and loopback addresses, and a self-signed one.
// caHash is the CA's subject name hash, as a hashed certificate folder names it ("<caHash>.0").
struct testCertificates {
  std::string caFile;
  std::string certFile;
  std::string keyFile;
  std::string selfSignedCertFile;
  std::string selfSignedKeyFile;
  std::string caHash;
};
[[nodiscard]] const testCertificates& certificates();

}  // namespace testSupport
