#include "registration/fetch/redirect.h"

#include <initializer_list>

#include "base/ascii_text.h"
#include "base/quote.h"
#include "https/curl_handles.h"

namespace kelvaro {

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

// The URL without the parts named, or nothing when it does not parse.
std::optional<std::string> without(std::string_view url, std::initializer_list<CURLUPart> parts) {
  const auto parsed = parse(url, CURLU_NON_SUPPORT_SCHEME);
  if (parsed.code != CURLUE_OK) return std::nullopt;
  for (const CURLUPart which : parts) curl_url_set(parsed.handle.get(), which, nullptr, 0);
  return part(parsed.handle, CURLUPART_URL);
}

std::string lowerScheme(std::string_view url) { return lowerAscii(url.substr(0, url.find(':'))); }

}  // namespace

Result<std::string> requestUrl(std::string_view url) {
  const auto parsed = parse(url, CURLU_NON_SUPPORT_SCHEME);
  if (parsed.code != CURLUE_OK) return fail(curl_url_strerror(parsed.code));
  return part(parsed.handle, CURLUPART_URL);
}

std::string withoutUserInfo(std::string_view url) {
  return without(url, {CURLUPART_USER, CURLUPART_PASSWORD}).value_or(std::string(url));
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
  return without(previous, {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_FRAGMENT});
}

}  // namespace kelvaro
