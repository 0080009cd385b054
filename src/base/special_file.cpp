#include "base/special_file.h"

#include <resolv.h>

#include <string>
#include <system_error>

namespace kelvaro {

bool isSpecialFile(const std::filesystem::path& path) {
  std::error_code failed;
  const auto type = std::filesystem::status(path, failed).type();
  if (failed) return false;
  using kind = std::filesystem::file_type;
  return type == kind::fifo || type == kind::block || type == kind::character;
}

std::optional<Error> hostLookupRefusal() {
  if (!isSpecialFile(_PATH_RESCONF)) return std::nullopt;
  return Error{std::string(_PATH_RESCONF) + " is not a regular file"};
}

}  // namespace kelvaro
