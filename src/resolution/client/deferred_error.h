// Errors of a clean-up step that runs after the work it follows (closing a socket, rebuilding a
// client), added to the work's own result.
#pragma once

#include <optional>

#include "base/error.h"
#include "base/quote.h"

namespace kelvaro {

// Returns "deferred: <clean-up error>" when the work succeeded, or both texts quoted when the work
// failed too: `returned: "<work's error>", deferred: "<clean-up error>"`.
[[nodiscard]] inline Error withDeferred(const std::optional<Error>& returned,
                                        const Error& deferred) {
  if (!returned) return {"deferred: " + deferred.text};
  return {"returned: " + kelvaro::quoted(returned->text) +
          ", deferred: " + kelvaro::quoted(deferred.text)};
}

}  // namespace kelvaro
