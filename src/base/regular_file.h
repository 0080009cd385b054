// Reading of small local files that the program only uses when they are ordinary files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/error.h"

namespace kelvaro {

// The front of a file, and whether the file went on past it.
struct fileHead {
  std::string Content;
  bool Cut = false;  // true only when the file holds more than Content
};

// Returns at most limit bytes from the front of the file at path; the buffer grows with what is
// read, so the limit costs nothing until the file reaches it. Cut is set only when the file holds a
// byte past the limit, so a file of exactly limit bytes is whole. The file is opened without
// blocking and used only when it is a regular file (after following links), so a FIFO, a device
// such as /dev/zero or a folder never makes the caller wait or grow. Fails with "open <path>: ..."
// when it cannot be opened, "<path> is not a regular file" for anything else, and
// "read <path>: ..." when reading fails. Running out of memory is no such failure: it throws
// std::bad_alloc, so that no caller can take it for a file that cannot be used.
[[nodiscard]] Result<fileHead> readRegularFile(const std::filesystem::path& path,
                                               std::size_t limit);

}  // namespace kelvaro
