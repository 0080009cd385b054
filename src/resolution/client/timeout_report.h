// The resolver client's one line to the user, written when an exchange attempt ends because a time
// limit ran out, and the failure record from which the client facade writes it; and the error of a
// clean-up step that runs after an exchange (closing a socket, rebuilding a client), added to the
// exchange's own result.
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

// A failed exchange as a transport returns it; transports never write the line themselves.
struct exchangeFailure {
  Error error;
  std::optional<timedOutAttempt> timedOut;  // set when a time limit ended the last attempt
};

template <typename T>
using exchangeResult = std::expected<T, exchangeFailure>;

// Returns "ERROR response received addr=... proto=... status=..." with each value bare, or in
// double quotes with backslash escapes when it is empty or holds a blank, "=", a double quote or a
// character that cannot be printed.
[[nodiscard]] std::string timeoutReportLine(std::string_view addr, std::string_view proto,
                                            const Error& status);

// Writes that line for the attempt through the report writer; addr names the server.
void reportTimeout(std::string_view addr, const timedOutAttempt& attempt);

// Returns "deferred: <clean-up error>" when the work succeeded, or both texts quoted when the work
// failed too: `returned: "<work's error>", deferred: "<clean-up error>"`.
[[nodiscard]] inline Error withDeferred(const std::optional<Error>& returned,
                                        const Error& deferred) {
  if (!returned) return {"deferred: " + deferred.text};
  return {"returned: " + kelvaro::quoted(returned->text) +
          ", deferred: " + kelvaro::quoted(deferred.text)};
}

}  // namespace kelvaro
