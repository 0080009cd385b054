// Loaded into the binary with LD_PRELOAD: at exit it writes each descriptor that the process opened
// and left open, one "number -> target" line each, to the file named by KELVARO_DESCRIPTOR_REPORT.
// Descriptors open at start-up were inherited and are left out. On a normal exit its destructor
// runs after the program's own clean-up; an immediate exit (_exit, _Exit) is caught on its way
// out.
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

namespace {

constexpr int tracked = 1024;
std::array<bool, tracked> inherited{};

template <typename Visit>
void eachOpenDescriptor(Visit visit) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return;
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) visit(fd);
  }
  closedir(dir);
}

__attribute__((constructor)) void rememberInherited() {
  eachOpenDescriptor([](int fd) {
    if (fd >= 0 && fd < tracked) inherited[static_cast<std::size_t>(fd)] = true;
  });
}

void reportLeftOpen() {
  const char* path = std::getenv("KELVARO_DESCRIPTOR_REPORT");
  if (path == nullptr) return;
  std::string report;
  eachOpenDescriptor([&](int fd) {
    if (fd >= 0 && fd < tracked && inherited[static_cast<std::size_t>(fd)]) return;
    std::array<char, 512> target{};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target.data(), target.size() - 1);
    report += std::to_string(fd) + " -> " +
              (n > 0 ? std::string(target.data(), static_cast<std::size_t>(n)) : "?") + "\n";
  });
  const int out = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return;
  for (std::size_t at = 0; at < report.size();) {
    const ssize_t n = write(out, report.data() + at, report.size() - at);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  close(out);
}

__attribute__((destructor)) void reportAtExit() { reportLeftOpen(); }

}  // namespace

// The C library declares both as never returning.
extern "C" void _exit(int status) {
  reportLeftOpen();
  for (;;) syscall(SYS_exit_group, status);
}

extern "C" void _Exit(int status) { _exit(status); }
