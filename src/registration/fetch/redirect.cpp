/*
 * Carries out the redirect policy: URLs are read and shown with their passwords hidden,
 * credentials are stripped before a URL is sent, Location values are resolved against the request
 * URL, and the Referer of the next request is chosen.
 */
#include "registration/fetch/redirect.h"

#include "base/quote.h"
#include "net/url.h"
#include "net/url_password.h"

namespace kelvaro {

namespace {

// False for a URL that does not parse, so the check in refererFor matches only URLs that read.
bool isScheme(std::string_view url, std::string_view scheme) {
  const auto read = readUrl(url);
  return read && read->scheme == scheme;
}

}  // namespace

Result<std::string> requestUrl(std::string_view url) {
  auto read = readUrl(url);
  if (!read) return std::unexpected(read.error());
  return urlWithPasswordHidden(read->text);
}

std::string withoutUserInfo(std::string_view url) {
  return urlWithout(url, {urlPart::credentials}).value_or(std::string(url));
}

Result<std::string> resolveLocation(std::string_view base, std::string_view location) {
  auto next = resolveReference(base, location);
  if (!next) {
    return fail("failed to parse Location header " + quoted(withPasswordHidden(location)),
                next.error());
  }
  return urlWithPasswordHidden(*next);
}

std::optional<std::string> refererFor(std::string_view previous, std::string_view next) {
  // An https page that leads to plain http sends no Referer.
  if (isScheme(previous, "https") && isScheme(next, "http")) return std::nullopt;
  auto referer = urlWithout(previous, {urlPart::credentials, urlPart::fragment});
  if (!referer) return std::nullopt;
  return std::move(*referer);
}

}  // namespace kelvaro
