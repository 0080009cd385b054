// How an exchange with a resolver fails, as the transports return it: the error, the attempt that a
// time limit ended, and the error of a clean-up step that runs after the exchange (closing a
// socket, rebuilding a client), added to the exchange's own result.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/quote.h"

namespace kelvaro {

// The attempt that a time limit ended: its protocol ("udp" or "tcp") and the error it ended with.
struct timedOutAttempt {
  std::string_view proto;
  Error status;
};

// A failed exchange as a transport returns it; transports never write the timeout line themselves.
struct exchangeFailure {
  Error error;
  std::optional<timedOutAttempt> timedOut;  // set when a time limit ended the last attempt
};

template <typename T>
using exchangeResult = std::expected<T, exchangeFailure>;

// Returns "deferred: <clean-up error>" when the work succeeded, or both texts quoted when the work
// failed too: `returned: "<work's error>", deferred: "<clean-up error>"`.
[[nodiscard]] inline Error withDeferred(const std::optional<Error>& returned,
                                        const Error& deferred) {
  if (!returned) return {"deferred: " + deferred.text};
  return {"returned: " + kelvaro::quoted(returned->text) +
          ", deferred: " + kelvaro::quoted(deferred.text)};
}

}  // namespace kelvaro
