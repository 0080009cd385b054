#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.h"

namespace kelvaro {

namespace {

// Closes the descriptor on every way out; a failed close is ignored.
struct openFile {
  explicit openFile(int descriptor) : fd(descriptor) {}
  openFile(const openFile&) = delete;
  openFile& operator=(const openFile&) = delete;
  ~openFile() { ::close(fd); }
  int fd;
};

}  // namespace

Result<std::string> readRegularFile(const std::filesystem::path& path, std::size_t limit) {
  // O_NONBLOCK keeps the open of a FIFO without writer from waiting; a regular file ignores it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail("open " + path.string() + ": " + errnoText(errno));
  const openFile owned{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) return fail("open " + path.string() + ": " + errnoText(errno));
  if (!S_ISREG(status.st_mode)) return fail(path.string() + " is not a regular file");

  std::string content(limit, '\0');
  std::size_t used = 0;
  while (used < limit) {
    const ssize_t got = ::read(fd, content.data() + used, limit - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail("read " + path.string() + ": " + errnoText(errno));
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  content.resize(used);
  return content;
}

}  // namespace kelvaro
