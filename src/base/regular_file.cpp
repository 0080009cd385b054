#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

Result<fileHead> readRegularFile(const std::filesystem::path& path, std::size_t limit) {
  // O_NONBLOCK keeps the open of a FIFO without writer from waiting; a regular file ignores it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail("open " + path.string() + ": " + errnoText(errno));
  const openFile owned{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) return fail("open " + path.string() + ": " + errnoText(errno));
  if (!S_ISREG(status.st_mode)) return fail(path.string() + " is not a regular file");

  // One byte past the limit tells a file that goes on from one that ends there.
  fileHead head;
  char chunk[16 * 1024];
  while (head.Content.size() <= limit) {
    const std::size_t wanted = std::min(sizeof chunk, limit + 1 - head.Content.size());
    const ssize_t got = ::read(fd, chunk, wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail("read " + path.string() + ": " + errnoText(errno));
    if (got == 0) break;
    head.Content.append(chunk, static_cast<std::size_t>(got));
  }
  if (head.Content.size() > limit) {
    head.Content.resize(limit);
    head.Cut = true;
  }
  return head;
}

}  // namespace kelvaro
