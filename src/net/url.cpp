#include "net/url.h"

#include <curl/curl.h>

#include <initializer_list>
#include <memory>

#include "base/ascii_text.h"
#include "base/quote.h"

namespace kelvaro {

namespace {

// Owning handles for libcurl's URL API: a parsed URL and a text that libcurl allocated.
struct curlUrlDeleter {
  void operator()(CURLU* p) const noexcept { curl_url_cleanup(p); }
};
struct curlCharDeleter {
  void operator()(char* p) const noexcept { curl_free(p); }
};
using curlUrl = std::unique_ptr<CURLU, curlUrlDeleter>;
using curlChars = std::unique_ptr<char, curlCharDeleter>;

// A URL in libcurl's hands, or libcurl's verdict on it.
struct parsedUrl {
  curlUrl handle;
  CURLUcode code = CURLUE_OK;
};

parsedUrl parse(std::string_view text, unsigned flags = 0) {
  parsedUrl parsed{curlUrl(curl_url()), CURLUE_OUT_OF_MEMORY};
  if (!parsed.handle) return parsed;
  parsed.code = curl_url_set(parsed.handle.get(), CURLUPART_URL, std::string(text).c_str(),
                             CURLU_NON_SUPPORT_SCHEME | flags);
  return parsed;
}

std::unexpected<Error> refused(CURLUcode code) {
  if (code == CURLUE_OUT_OF_MEMORY) return fail("out of memory");
  return fail(curl_url_strerror(code));
}

std::optional<std::string> present(const curlUrl& url, CURLUPart which, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url.get(), which, &value, flags) != CURLUE_OK) return std::nullopt;
  const curlChars owned(value);
  return std::string(value);
}

std::string part(const curlUrl& url, CURLUPart which, unsigned flags = 0) {
  return present(url, which, flags).value_or(std::string());
}

// RFC 3986 appendix B: the pieces as written, without judging them.
urlAsWritten cut(std::string_view text) {
  urlAsWritten url;
  const auto colon = text.find(':');
  if (colon != std::string_view::npos && colon > 0 &&
      text.substr(0, colon).find_first_of("/?#") == std::string_view::npos) {
    url.scheme = text.substr(0, colon);
    text.remove_prefix(colon + 1);
  }
  if (text.starts_with("//")) {
    text.remove_prefix(2);
    url.hasAuthority = true;
    const auto authority = text.substr(0, text.find_first_of("/?#"));
    text.remove_prefix(authority.size());
    const auto at = authority.rfind('@');
    url.hostPart = at == std::string_view::npos ? authority : authority.substr(at + 1);
    if (at != std::string_view::npos) url.userInfo = authority.substr(0, at);
  }
  url.rest = text;
  const auto queryOrFragment = text.find_first_of("?#");
  url.path = text.substr(0, queryOrFragment);
  if (queryOrFragment != std::string_view::npos && text[queryOrFragment] == '?') {
    const auto query = text.substr(queryOrFragment + 1);
    url.query = query.substr(0, query.find('#'));
  }
  return url;
}

// RFC 3986 section 2.1: every percent sign starts a whole escape, wherever it stands.
Result<void> percentEscapesWhole(std::string_view text) {
  if (const auto bad = badPercentEscape(text))
    return fail("invalid percent-escape " + quoted(*bad));
  return {};
}

}  // namespace

Result<normalisedUrl> readUrl(std::string_view text) {
  const auto parsed = parse(text);
  if (parsed.code != CURLUE_OK) return refused(parsed.code);
  return normalisedUrl{part(parsed.handle, CURLUPART_URL),
                       lowerAscii(part(parsed.handle, CURLUPART_SCHEME)),
                       part(parsed.handle, CURLUPART_HOST),
                       part(parsed.handle, CURLUPART_PORT, CURLU_DEFAULT_PORT),
                       present(parsed.handle, CURLUPART_USER, CURLU_URLDECODE),
                       present(parsed.handle, CURLUPART_PASSWORD, CURLU_URLDECODE)};
}

Result<std::string> resolveReference(std::string_view base, std::string_view reference) {
  if (auto whole = percentEscapesWhole(reference); !whole) return std::unexpected(whole.error());
  const auto parsed = parse(base);
  if (parsed.code != CURLUE_OK) return refused(parsed.code);
  // The base's fragment is never part of the target (RFC 3986 section 5.2.2); libcurl would
  // resolve against the whole text of the base, and a query or a path would land in the fragment.
  curl_url_set(parsed.handle.get(), CURLUPART_FRAGMENT, nullptr, 0);
  // An empty reference is the base, and one that is only a fragment keeps the base's path and
  // query; libcurl would drop the last segment of the path.
  if (reference.empty() || reference.starts_with('#')) {
    auto resolved = readUrl(part(parsed.handle, CURLUPART_URL) + std::string(reference));
    if (!resolved) return std::unexpected(resolved.error());
    return std::move(resolved->text);
  }
  const auto code = curl_url_set(parsed.handle.get(), CURLUPART_URL, std::string(reference).c_str(),
                                 CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE);
  if (code != CURLUE_OK) return refused(code);
  return part(parsed.handle, CURLUPART_URL);
}

Result<std::string> urlWithout(std::string_view text, std::initializer_list<urlPart> parts) {
  const auto parsed = parse(text);
  if (parsed.code != CURLUE_OK) return refused(parsed.code);
  for (const urlPart which : parts) {
    const auto clear = [&parsed](CURLUPart piece) {
      curl_url_set(parsed.handle.get(), piece, nullptr, 0);
    };
    if (which == urlPart::fragment) {
      clear(CURLUPART_FRAGMENT);
    } else {
      for (const CURLUPart piece : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
        clear(piece);
      }
    }
  }
  return part(parsed.handle, CURLUPART_URL);
}

Result<std::string> urlWithPasswordHidden(std::string_view text) {
  const auto parsed = parse(text);
  if (parsed.code != CURLUE_OK) return refused(parsed.code);
  if (present(parsed.handle, CURLUPART_PASSWORD)) {
    const auto code = curl_url_set(parsed.handle.get(), CURLUPART_PASSWORD, "***", 0);
    if (code != CURLUE_OK) return refused(code);
  }
  return part(parsed.handle, CURLUPART_URL);
}

Result<std::string> urlWithQuery(std::string_view text, std::string_view query) {
  const auto parsed = parse(text, CURLU_PATH_AS_IS);
  if (parsed.code != CURLUE_OK) return refused(parsed.code);
  curl_url_set(parsed.handle.get(), CURLUPART_FRAGMENT, nullptr, 0);
  const auto code =
      curl_url_set(parsed.handle.get(), CURLUPART_QUERY, std::string(query).c_str(), 0);
  if (code != CURLUE_OK) return refused(code);
  return part(parsed.handle, CURLUPART_URL);
}

bool hasScheme(std::string_view text) {
  const auto url = cut(text);
  if (url.scheme.empty() || !text.substr(url.scheme.size()).starts_with("://")) return false;
  if (!isAsciiLetter(url.scheme.front())) return false;
  for (const char c : url.scheme) {
    if (!isAsciiLetterOrDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::optional<std::string_view> badPercentEscape(std::string_view text) {
  for (auto percent = text.find('%'); percent != std::string_view::npos;
       percent = text.find('%', percent + 1)) {
    const auto escape = text.substr(percent, 3);
    if (escape.size() < 3 || !isHexDigit(escape[1]) || !isHexDigit(escape[2])) return escape;
  }
  return std::nullopt;
}

Result<urlAsWritten> readUrlAsWritten(std::string_view text) {
  if (auto whole = percentEscapesWhole(text); !whole) return std::unexpected(whole.error());
  const auto url = cut(text);
  // libcurl wants a host for the schemes it knows; an empty one is judged by the caller, so
  // libcurl judges the rest with a stand-in.
  std::string asked(text);
  if (url.hasAuthority && (url.hostPart.empty() || url.hostPart.front() == ':')) {
    asked.insert(static_cast<std::size_t>(url.hostPart.data() - text.data()), "host");
  }
  const auto parsed = parse(asked);
  if (parsed.code != CURLUE_OK) return refused(parsed.code);
  return url;
}

std::string writeUrlAsWritten(const urlAsWritten& url) {
  std::string text;
  if (!url.scheme.empty()) (text += url.scheme) += ':';
  if (url.hasAuthority) {
    text += "//";
    if (url.userInfo) (text += *url.userInfo) += '@';
    text += url.hostPart;
  }
  return text += url.rest;
}

}  // namespace kelvaro
