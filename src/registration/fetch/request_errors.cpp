/*
 * Builds the text of a failed request, hiding the URL's password before quoting it.
 */
#include "registration/fetch/request_errors.h"

#include "base/quote.h"
#include "net/url_password.h"

namespace kelvaro {

Error requestError(std::string_view url, std::string_view cause) {
  return {"Get " + quoted(hideUrlPassword(url)) + ": " + std::string(cause)};
}

}  // namespace kelvaro
