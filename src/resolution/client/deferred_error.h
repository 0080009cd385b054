// Errors of a clean-up step that runs after the work it follows (closing a socket, rebuilding a
// client), added to the work's own result.
#pragma once

#include <optional>

#include "base/error.h"
#include "base/quote.h"

// Returns "deferred: %s" with the clean-up error when the work succeeded, or
// "returned: %q, deferred: %q" with both texts when the work failed too.
[[nodiscard]] inline Error withDeferred(const std::optional<Error>& returned,
                                        const Error& deferred) {
  if (!returned) return {"deferred: " + deferred.text};
  return {"returned: " + ::quoted(returned->text) + ", deferred: " + ::quoted(deferred.text)};
}
