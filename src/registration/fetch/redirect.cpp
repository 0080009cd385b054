#include "registration/fetch/redirect.h"

#include "base/ascii_text.h"
#include "https/curl_handles.h"
#include "base/quote.h"

namespace {

struct parsedUrl {
  curlUrl handle;
  CURLUcode code = CURLUE_OK;
};

parsedUrl parse(std::string_view url, unsigned flags) {
  parsedUrl parsed{curlUrl(curl_url()), CURLUE_OUT_OF_MEMORY};
  if (!parsed.handle) return parsed;
  const std::string text(url);
  parsed.code = curl_url_set(parsed.handle.get(), CURLUPART_URL, text.c_str(), flags);
  return parsed;
}

std::string part(const curlUrl& url, CURLUPart which) {
  char* value = nullptr;
  if (curl_url_get(url.get(), which, &value, 0) != CURLUE_OK) return {};
  const curlChars owned(value);
  return value;
}

std::string lowerScheme(std::string_view url) { return lowerAscii(url.substr(0, url.find(':'))); }

}  // namespace

Result<std::string> requestUrl(std::string_view url) {
  const auto parsed = parse(url, CURLU_NON_SUPPORT_SCHEME);
  if (parsed.code != CURLUE_OK) return fail(curl_url_strerror(parsed.code));
  return part(parsed.handle, CURLUPART_URL);
}

Result<std::string> resolveLocation(std::string_view base, std::string_view location) {
  const auto refused = [location](CURLUcode code) {
    return fail("failed to parse Location header " + quoted(location) + ": " +
                curl_url_strerror(code));
  };
  // A reference that is only a fragment keeps the whole base path.
  if (location.starts_with('#')) {
    const auto hash = base.find('#');
    return requestUrl(std::string(base.substr(0, hash)) + std::string(location));
  }
  auto parsed = parse(base, CURLU_NON_SUPPORT_SCHEME);
  if (parsed.code != CURLUE_OK) return refused(parsed.code);
  const std::string text(location);
  const auto code = curl_url_set(parsed.handle.get(), CURLUPART_URL, text.c_str(),
                                 CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE);
  if (code != CURLUE_OK) return refused(code);
  return part(parsed.handle, CURLUPART_URL);
}

std::optional<std::string> refererFor(std::string_view previous, std::string_view next) {
  if (lowerScheme(previous) == "https" && lowerScheme(next) == "http") return std::nullopt;
  const auto parsed = parse(previous, CURLU_NON_SUPPORT_SCHEME);
  if (parsed.code != CURLUE_OK) return std::nullopt;
  curl_url_set(parsed.handle.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(parsed.handle.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(parsed.handle.get(), CURLUPART_FRAGMENT, nullptr, 0);
  return part(parsed.handle, CURLUPART_URL);
}
