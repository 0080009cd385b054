#include "registration/fetch/request_errors.h"

#include "base/quote.h"

namespace kelvaro {

std::string hidePassword(std::string_view url) {
  std::size_t start = url.find("://");
  if (start != std::string_view::npos) {
    start += 3;
  } else if (url.starts_with("//")) {
    start = 2;
  } else {
    return std::string(url);
  }
  const auto authorityEnd = url.find_first_of("/?#", start);
  const auto authority = url.substr(
      start, authorityEnd == std::string_view::npos ? authorityEnd : authorityEnd - start);
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const auto colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, start + colon + 1)) + "***" +
         std::string(url.substr(start + at));
}

std::string hideProxyPassword(std::string_view message, std::string_view proxy) {
  const auto schemeEnd = proxy.find("://");
  const auto start = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
  const auto at = proxy.rfind('@');
  const auto colon = proxy.find(':', start);
  if (at == std::string_view::npos || at < start || colon == std::string_view::npos || colon > at) {
    return std::string(message);
  }
  const auto before = proxy.substr(0, colon + 1);  // scheme, "://", user name and ":"
  const auto password = proxy.substr(colon + 1, at - colon - 1);
  std::string out;
  while (true) {
    const auto found = message.find(before);
    if (found == std::string_view::npos) break;
    const auto rest = message.substr(found + before.size());
    const auto shown = rest.substr(0, password.size());
    out += message.substr(0, found + before.size());
    message = rest;
    if (password.starts_with(shown)) {
      out += "***";
      message.remove_prefix(shown.size());
    }
  }
  return out + std::string(message);
}

Error requestError(std::string_view url, std::string_view cause) {
  return {"Get " + quoted(hidePassword(url)) + ": " + std::string(cause)};
}

}  // namespace kelvaro
