/*
 * Finds and hides the password in a URL or proxy value, and splits credentials off for libcurl.
 * userStart picks where user information may begin, passwordIn cuts from the authority's first ":"
 * to the text's last "@", and withPasswordHidden splices "***" over that span. splitCredentials
 * reads the value with readUrl and rewrites it without credentials only when it holds a user or
 * password.
 */
#include "net/url_password.h"

#include "net/url.h"

namespace kelvaro {

namespace {

// Where the user information of a text may begin: after "scheme://", after "//", or at the start.
std::size_t userStart(std::string_view text) {
  if (hasScheme(text)) return text.find("://") + 3;
  return text.starts_with("//") ? 2 : 0;
}

}  // namespace

std::optional<passwordSpan> passwordIn(std::string_view text) {
  const auto start = userStart(text);
  const auto authorityEnd = text.find_first_of("/?#", start);
  const auto colon = text.substr(0, authorityEnd).find(':', start);
  if (colon == std::string_view::npos) return std::nullopt;
  // This is the last "@" of the whole text, not of the authority, so a "/" or "@" inside the
  // password stays hidden: in "u:p/q@h" the span runs from 2 to 5.
  const auto at = text.rfind('@');
  if (at == std::string_view::npos || at < colon) return std::nullopt;
  return passwordSpan{colon + 1, at};
}

std::string withPasswordHidden(std::string_view text) {
  const auto password = passwordIn(text);
  if (!password) return std::string(text);
  std::string shown(text.substr(0, password->start));
  shown += "***";
  shown += text.substr(password->end);
  return shown;
}

Result<urlCredentials> splitCredentials(std::string_view value) {
  auto read = readUrl(value);
  if (!read) return std::unexpected(read.error());
  if (!read->user && !read->password) return urlCredentials{std::string(value), {}, {}};
  auto bare = urlWithout(value, {urlPart::credentials});
  if (!bare) return std::unexpected(bare.error());
  return urlCredentials{std::move(*bare), std::move(read->user), std::move(read->password)};
}

}  // namespace kelvaro
