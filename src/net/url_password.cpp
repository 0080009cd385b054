#include "net/url_password.h"

#include "net/url.h"

namespace kelvaro {

namespace {

// Where the user part of a value begins.
std::size_t userStart(std::string_view value) {
  if (hasScheme(value)) return value.find("://") + 3;
  return value.starts_with("//") ? 2 : 0;
}

// From the first ":" of the user part to the last "@": a password as long as any reading of a
// value that libcurl refused could take it.
std::optional<urlPassword> generousPassword(std::string_view value, std::size_t start) {
  const auto at = value.rfind('@');
  if (at == std::string_view::npos || at < start) return std::nullopt;
  const auto colon = value.find(':', start);
  if (colon == std::string_view::npos || colon > at) return std::nullopt;
  return urlPassword{std::string(value.substr(start, colon + 1 - start)),
                     std::string(value.substr(colon + 1, at - colon - 1))};
}

}  // namespace

std::optional<urlPassword> passwordOf(std::string_view value) {
  const auto start = userStart(value);
  std::string asked(value);
  if (!hasScheme(value)) asked.insert(0, value.starts_with("//") ? "http:" : "http://");
  const auto read = readUrl(asked);
  if (!read) return generousPassword(value, start);
  const auto& password = read->password;
  if (!password) return std::nullopt;
  urlPassword secret{read->user.value_or("") + ":", *password};
  // The value as written must hold what libcurl read; anything else is taken generously.
  if (!value.substr(start).starts_with(secret.lead + secret.password + "@")) {
    return generousPassword(value, start);
  }
  return secret;
}

std::string hidePassword(std::string_view text, const std::optional<urlPassword>& secret) {
  if (!secret) return std::string(text);
  const std::string_view lead = secret->lead, password = secret->password;
  std::string out;
  for (auto found = text.find(lead); found != std::string_view::npos; found = text.find(lead)) {
    out += text.substr(0, found + lead.size());
    text.remove_prefix(found + lead.size());
    const auto shown = text.substr(0, password.size());
    // An empty password has no byte to hide; "user:@" still reads "user:***@".
    if (password.empty() ? text.starts_with('@') : password.starts_with(shown)) {
      out += "***";
      text.remove_prefix(shown.size());
    }
  }
  return out + std::string(text);
}

std::string hideUrlPassword(std::string_view url) { return hidePassword(url, passwordOf(url)); }

}  // namespace kelvaro
