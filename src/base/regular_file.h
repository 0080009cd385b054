// Reading of small local files that the program only uses when they are ordinary files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/error.h"

namespace kelvaro {

// Returns at most limit bytes from the front of the file at path. The file is opened without
// blocking and used only when it is a regular file (after following links), so a FIFO, a device
// such as /dev/zero or a folder never makes the caller wait or grow. Fails with "open <path>: ..."
// when it cannot be opened, "<path> is not a regular file" for anything else, and
// "read <path>: ..." when reading fails.
[[nodiscard]] Result<std::string> readRegularFile(const std::filesystem::path& path,
                                                  std::size_t limit);

}  // namespace kelvaro
