// Texts of operating-system errors, written as phrases that begin in lower case.
#pragma once

#include <string>

namespace kelvaro {

// Returns the text of an errno value: "connection refused".
[[nodiscard]] std::string errnoText(int errnum);

// Returns the text of a getaddrinfo status; for EAI_SYSTEM the text of the saved errno.
[[nodiscard]] std::string lookupErrorText(int status, int savedErrno);

}  // namespace kelvaro
