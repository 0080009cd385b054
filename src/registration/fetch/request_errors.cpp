#include "registration/fetch/request_errors.h"

#include "base/quote.h"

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

Error requestError(std::string_view url, std::string_view cause) {
  return {"Get " + quoted(hidePassword(url)) + ": " + std::string(cause)};
}
