/*
 * isSpecialFile and hostLookupRefused share specialAt, which follows links and reports FIFOs and
 * devices; hostLookupRefusal turns a refusal into an Error.
 */
#include "base/special_file.h"

#include <resolv.h>
#include <sys/stat.h>

#include <string>

namespace kelvaro {

namespace {

bool specialAt(const char* path) noexcept {
  struct stat status {};
  // A failed stat, such as for a missing path, counts as not special.
  if (::stat(path, &status) != 0) return false;
  return S_ISFIFO(status.st_mode) || S_ISBLK(status.st_mode) || S_ISCHR(status.st_mode);
}

}  // namespace

bool isSpecialFile(const std::filesystem::path& path) { return specialAt(path.c_str()); }

bool hostLookupRefused() noexcept { return specialAt(_PATH_RESCONF); }

std::optional<Error> hostLookupRefusal() {
  if (!hostLookupRefused()) return std::nullopt;
  return Error{std::string(_PATH_RESCONF) + " is not a regular file"};
}

}  // namespace kelvaro
