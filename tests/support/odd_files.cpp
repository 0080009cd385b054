/*
 * Builds the folder anew, first removing any left under the same test name and PID, then makes the
 * FIFO and the link; the destructor removes it all, ignoring errors.
 */
#include "support/odd_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace testSupport {

oddFiles::oddFiles(const std::string& name)
    : dir(std::filesystem::temp_directory_path() /
          ("kelvaro-" + name + "-" + std::to_string(::getpid()))),
      fifo(dir / "fifo"),
      zeroLink(dir / "zero-link") {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ::mkfifo(fifo.c_str(), 0600);
  std::filesystem::create_symlink("/dev/zero", zeroLink);
}

oddFiles::~oddFiles() {
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace testSupport
