/*
 * Runs the built binary in a sandbox in two stages. runKelvaro prepares everything in a plan in
 * the parent: a temporary folder, the hosts and resolv.conf files, and the argument and
 * environment vectors. It then forks a holder child, which unshares a network and a mount
 * namespace, brings loopback up, bind-mounts the two files over /etc, starts each fixture and
 * waits for its ready line. Only then does the holder run the binary with the chosen standard
 * descriptors and write its exit code into a status file. The parent reads the output, error, log
 * and status files back and removes the folder. certificates() makes the test certificates once
 * per process.
 */
#include "support/harness.h"

#include <fcntl.h>
#include <net/if.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/child_process.h"

extern char** environ;

namespace testSupport {
namespace {

namespace fs = std::filesystem;
using clock = std::chrono::steady_clock;

// The subject name hash of the certificate in a PEM file; empty when it cannot be read.
std::string subjectHash(const std::string& pemFile) {
  FILE* file = std::fopen(pemFile.c_str(), "r");
  if (file == nullptr) return {};
  // Only the first certificate in the file is read; the hash is formatted as zero-padded lowercase
  // hex, as a hashed certificate folder names its links.
  X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (cert == nullptr) return {};
  char hash[16];
  std::snprintf(hash, sizeof hash, "%08lx", X509_subject_name_hash(cert));
  X509_free(cert);
  return hash;
}

std::string makeTempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the created folder's path;
  // an empty return tells runKelvaro that no folder exists.
  std::string pattern = (fs::temp_directory_path() / "kelvaro-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A missing or unreadable file reads as an empty string, so outputs that were never written come
// back empty.
std::string readFile(const fs::path& path) {
  const std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// Merges the test's own environment with extra, extra winning on a duplicate name (TZ=UTC replaces
// any TZ already set); entries without '=' are dropped and the result is ordered by name.
std::vector<std::string> environmentWith(
    const std::vector<std::pair<std::string, std::string>>& extra) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : extra) merged[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : merged) out.push_back(name + "=" + value);
  return out;
}

// Everything the namespace holder needs, prepared before the fork so that the child makes only
// system calls.
struct plan {
  std::string hostsFile, resolvFile, resolvSource, outFile, errFile, logFile, statusFile;
  // Built in the parent, so the forked child only hands their get() pointers to startChild.
  std::vector<std::unique_ptr<cVector>> fixtures;
  std::unique_ptr<cVector> binaryArgs, binaryEnv;
  startingDescriptors descriptors = startingDescriptors::files;
  std::chrono::seconds readerPause{0};
  clock::time_point deadline;
};

// Sets IFF_UP on lo through a datagram socket, reading the flags first so the others are kept; the
// three bytes copied include the terminating NUL.
bool loopbackUp() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::memcpy(request.ifr_name, "lo", 3);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  ok = ok && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return ok;
}

// Runs in the forked child; its return value becomes the child's exit status: 0 on success, or a
// set-up code the parent reports.
int holder(const plan& p) {
  if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) return 101;
  // Making / recursively private keeps the bind mounts below from propagating back to the mount
  // namespace that the test itself sees.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 102;
  if (!loopbackUp()) return 103;
  // The plan's hosts and resolv.conf cover the real files only inside this namespace, for the
  // fixtures and the binary alike.
  if (mount(p.hostsFile.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) return 104;
  if (mount(p.resolvFile.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) return 105;
  // Every fixture writes its standard error into this one log file, and the fixtures and the
  // binary read standard input from /dev/null.
  const int logFd = open(p.logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (logFd < 0 || nullFd < 0) return 106;

  // At most 16 fixtures: a 17th fails with 107, and stopFixtures stops only the ones started so
  // far.
  pid_t pids[16];
  std::size_t started = 0;
  const auto stopFixtures = [&] { stopChildren({pids, started}); };
  for (const auto& fixture : p.fixtures) {
    int ready[2];
    // The comma operator stops the started fixtures first, then returns the code.
    if (started == 16 || pipe2(ready, O_CLOEXEC) != 0) return stopFixtures(), 107;
    const pid_t pid = startChild(fixture->get(), nullptr, {nullFd, ready[1], logFd});
    // The holder closes its copy of the write end, so the fixture is the only writer and the pipe
    // reaches end of file once it exits.
    close(ready[1]);
    if (pid < 0) return stopFixtures(), 108;
    pids[started++] = pid;
    char seen[256];
    // Fixtures start one after another, each having to show "ready\n" within the 256 bytes read
    // before the next one starts.
    const auto used = readUntilMarker(ready[0], "ready\n", p.deadline, seen);
    if (std::string_view(seen, used).find("ready\n") == std::string_view::npos) {
      return stopFixtures(), 109;
    }
  }

  // The fixtures' runtime reads resolv.conf as it starts: an odd one goes in for the binary only.
  if (!p.resolvSource.empty() &&
      mount(p.resolvSource.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
    return stopFixtures(), 112;
  }
  const int outFd = open(p.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int errFd = open(p.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int errPipe[2] = {-1, -1};
  // Only the two pipe cases need a pipe; for stderrReaderGone its read end is closed before the
  // binary starts, so the binary writes to a pipe that has no reader.
  const bool errPiped = p.descriptors == startingDescriptors::stderrReaderGone ||
                        p.descriptors == startingDescriptors::stderrSlowReader;
  if (errPiped && pipe2(errPipe, O_CLOEXEC) != 0) return stopFixtures(), 111;
  if (p.descriptors == startingDescriptors::stderrReaderGone) close(errPipe[0]);
  const bool allClosed = p.descriptors == startingDescriptors::allClosed;
  const bool errClosed = allClosed || p.descriptors == startingDescriptors::stderrClosed;
  const int errTarget = errPiped ? errPipe[1] : errFd;
  const pid_t binary =
      startChild(p.binaryArgs->get(), p.binaryEnv->get(),
                 {allClosed ? -1 : nullFd, allClosed ? -1 : outFd, errClosed ? -1 : errTarget});
  // Closing the holder's write end leaves the binary as the only writer, so copyUntilClosed sees
  // end of file when the binary ends.
  if (errPipe[1] >= 0) close(errPipe[1]);
  // During the pause the binary can fill the pipe and block; the copy afterwards drains it into
  // the stderr file.
  if (p.descriptors == startingDescriptors::stderrSlowReader) {
    const timespec pause{p.readerPause.count(), 0};
    nanosleep(&pause, nullptr);
    copyUntilClosed(errPipe[0], errFd, p.deadline);
    close(errPipe[0]);
  }
  // An unstarted binary gets status -1, which leads to code -1 below.
  const int status = binary < 0 ? -1 : waitChild(binary, p.deadline);
  stopFixtures();

  const int statusFd = open(p.statusFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The code is written as three digits, e.g. exit 7 becomes "007", which std::stoi reads back as
  // 7; -1 covers a missing status and a binary that did not exit normally.
  const int code = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const char digits[4] = {static_cast<char>('0' + code / 100),
                          static_cast<char>('0' + code / 10 % 10),
                          static_cast<char>('0' + code % 10), '\0'};
  const char* text = code < 0 ? "-1" : digits;
  // A failed status write, including an open that gave -1, makes the holder exit with 110.
  if (write(statusFd, text, std::strlen(text)) < 0) return 110;
  return 0;
}

}  // namespace

// The script path is KELVARO_FIXTURES joined with script, followed by args.
std::vector<std::string> nodeFixture(const std::string& script, std::vector<std::string> args) {
  std::vector<std::string> command = {"/usr/bin/node",
                                      std::string(KELVARO_FIXTURES) + "/" + script};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

runResult runKelvaro(const sandbox& box, const std::vector<std::string>& args) {
  runResult result;
  const fs::path dir = makeTempDir();
  if (dir.empty()) {
    result.failure = "no temporary folder";
    return result;
  }
  plan p;
  p.hostsFile = dir / "hosts";
  p.resolvFile = dir / "resolv.conf";
  p.resolvSource = box.resolvConfSource;
  p.outFile = dir / "stdout";
  p.errFile = dir / "stderr";
  p.logFile = dir / "fixtures.log";
  p.statusFile = dir / "status";
  writeFile(p.hostsFile, box.hosts);
  writeFile(p.resolvFile, box.resolvConf);
  for (const auto& command : box.fixtures) p.fixtures.push_back(std::make_unique<cVector>(command));
  // The wrapper's words come first, then the binary's path, then args.
  std::vector<std::string> argv = box.wrapper;
  argv.push_back(KELVARO_BINARY);
  argv.insert(argv.end(), args.begin(), args.end());
  p.binaryArgs = std::make_unique<cVector>(argv);
  p.binaryEnv = std::make_unique<cVector>(environmentWith(box.environment));
  p.descriptors = box.descriptors;
  p.readerPause = box.readerPause;
  p.deadline = clock::now() + box.limit;

  // The child leaves through _exit, skipping the parent's atexit handlers and stream flushes.
  const pid_t child = fork();
  if (child == 0) _exit(holder(p));
  // The holder gets five seconds beyond the deadline for stopping fixtures and writing the status
  // after a binary that used the whole limit.
  const int status = child < 0 ? -1 : waitChild(child, p.deadline + std::chrono::seconds(5));
  if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.failure = "sandbox set-up failed with status " +
                     std::to_string(status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  // The files are read even after a set-up failure, so the fixture log can show why.
  result.out = readFile(p.outFile);
  result.err = readFile(p.errFile);
  result.fixtureLog = readFile(p.logFile);
  const auto statusText = readFile(p.statusFile);
  // An absent or empty status file leaves status at -1.
  if (!statusText.empty()) result.status = std::stoi(statusText);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return result;
}

// Function-local statics: the folder and the certificates are made on the first call, and the
// folder is removed by its destructor when the process exits.
const testCertificates& certificates() {
  // The folder goes when the test process ends.
  struct removedAtExit {
    fs::path dir = makeTempDir();
    ~removedAtExit() {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  };
  static const removedAtExit folder;
  static const testCertificates made = [] {
    const fs::path& dir = folder.dir;
    testCertificates files{(dir / "ca.pem").string(),     (dir / "server.pem").string(),
                           (dir / "server.key").string(), (dir / "self.pem").string(),
                           (dir / "self.key").string(),   ""};
    // The same recipe as the benchmark's.
    const std::string quiet = "bash " + std::string(KELVARO_TEST_SUPPORT) +
                              "/make_certificates.sh '" + dir.string() + "' >/dev/null 2>&1";
    // If the script fails, every path is empty; callers check caFile.empty(), as
    // rdapFixture::start does.
    if (std::system(quiet.c_str()) != 0) return testCertificates{};
    files.caHash = subjectHash(files.caFile);
    return files;
  }();
  return made;
}

}  // namespace testSupport
