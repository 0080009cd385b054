#include "base/os_error.h"

#include <netdb.h>

#include <cstring>

#include "base/ascii_text.h"

namespace kelvaro {

std::string errnoText(int errnum) {
  char buffer[256] = {};
  // The GNU strerror_r returns the text, in the buffer or in static storage.
  return lowerFirst(strerror_r(errnum, buffer, sizeof buffer));
}

std::string lookupErrorText(int status, int savedErrno) {
  if (status == EAI_SYSTEM) return errnoText(savedErrno);
  return lowerFirst(gai_strerror(status));
}

}  // namespace kelvaro
