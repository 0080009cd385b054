// Telling apart the local files that the platform's libraries would open and read on their own
// with no limit, where reading one that is not an ordinary file could wait or never end.
#pragma once

#include <filesystem>
#include <optional>

#include "base/error.h"

namespace kelvaro {

// Whether path names (after following links) a FIFO or a device: something whose opening may wait
// for a writer or whose reading may never end. Looks at the file's kind only, opening nothing;
// false for a regular file, a folder, a socket (which cannot be opened as a file) and a path where
// nothing is.
[[nodiscard]] bool isSpecialFile(const std::filesystem::path& path);

// Why the C library's host-name resolution must not start now: its resolver opens and reads
// /etc/resolv.conf itself, with no limit, so a FIFO there would hold the look-up for good and a
// device would feed it without end. Returns "/etc/resolv.conf is not a regular file" then, and
// nothing otherwise (a missing file included, which the C library handles).
[[nodiscard]] std::optional<Error> hostLookupRefusal();

// Whether hostLookupRefusal would refuse, told without allocating, for a callback of a C library.
[[nodiscard]] bool hostLookupRefused() noexcept;

}  // namespace kelvaro
