// The resolver stage: fixes the resolver text for the whole run and prints the "DNS:" line.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace kelvaro {

// When settings::_resolver is "system", replaces it by the first entry of the system resolver list
// read from resolvConf and prints it with "(system)"; otherwise prints the resolver text as it is,
// but for a password in its user information, which shows as "***".
// Fails with the list's error, printing nothing.
[[nodiscard]] Result<void> resolverStage(const std::filesystem::path& resolvConf);

}  // namespace kelvaro
