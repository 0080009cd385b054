#include "net/url.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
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

// RFC 3986 section 3.1: a letter, then letters, digits, "+", "-" and ".".
bool isSchemeName(std::string_view text) {
  if (text.empty() || !isAsciiLetter(text.front())) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return isAsciiLetterOrDigit(c) || c == '+' || c == '-' || c == '.';
  });
}

// The parts of a URL whose characters escapeUrlText judges.
enum class urlPiece { userInfo, host, zone, path, query, fragment };

// RFC 3986 section 3 (and RFC 6874 for the zone of an IPv6 literal): the characters that a part
// holds as they are (unreserved, sub-delims but in a zone, escapes and the part's own delimiters).
// An "@" in the user information is left for libcurl, which refuses a second one: it would decide
// where the host begins.
bool allowedIn(urlPiece piece, char c) {
  constexpr std::string_view unreservedMarks = "-._~", subDelims = "!$&'()*+,;=";
  if (isAsciiLetterOrDigit(c) || c == '%' || unreservedMarks.find(c) != std::string_view::npos) {
    return true;
  }
  const bool subDelim = subDelims.find(c) != std::string_view::npos;
  switch (piece) {
    case urlPiece::zone:
      return false;
    case urlPiece::host:
      return subDelim;
    case urlPiece::userInfo:
      return subDelim || c == ':' || c == '@';
    case urlPiece::path:
      return subDelim || c == ':' || c == '@' || c == '/';
    case urlPiece::query:
    case urlPiece::fragment:
      return subDelim || c == ':' || c == '@' || c == '/' || c == '?';
  }
  return false;
}

// Appends the text with every byte that its part cannot hold written as a percent-escape, and a
// percent sign that starts no whole escape as "%25". Control characters stay, for libcurl to
// refuse.
void appendEscaped(std::string& out, std::string_view text, urlPiece piece) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool wholeEscape = c != '%' || !badPercentEscape(text.substr(i, 3));
    if ((allowedIn(piece, c) && wholeEscape) || isAsciiControl(c)) {
      out += c;
    } else {
      out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
  }
}

// The URL text with every byte that RFC 3986 does not allow in its part percent-encoded: blanks,
// backslashes, quotes and the like, "#" inside the fragment, "[" and "]" outside an IP literal, and
// every byte outside ASCII. The scheme, the address of an IP literal and the port stay as written,
// for libcurl to judge. A text that holds only allowed bytes comes back unchanged.
std::string escapeUrlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  if (const auto colon = text.find(':');
      colon != std::string_view::npos && isSchemeName(text.substr(0, colon))) {
    out += text.substr(0, colon + 1);
    text.remove_prefix(colon + 1);
  }
  if (text.starts_with("//")) {
    out += "//";
    text.remove_prefix(2);
    auto authority = text.substr(0, text.find_first_of("/?#"));
    text.remove_prefix(authority.size());
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
      appendEscaped(out, authority.substr(0, at + 1), urlPiece::userInfo);
      authority.remove_prefix(at + 1);
    }
    if (authority.starts_with('[')) {
      // The address is libcurl's to judge; the zone after "%25" is any text that libcurl keeps.
      const auto close = authority.find(']');
      const auto literal = authority.substr(0, close);
      const auto zone = literal.find("%25");
      out += literal.substr(0, zone == std::string_view::npos ? zone : zone + 3);
      if (zone != std::string_view::npos) {
        appendEscaped(out, literal.substr(zone + 3), urlPiece::zone);
      }
      if (close != std::string_view::npos) out += authority.substr(close);
    } else {
      const auto colon = authority.find(':');
      appendEscaped(out, authority.substr(0, colon), urlPiece::host);
      if (colon != std::string_view::npos) out += authority.substr(colon);
    }
  }
  const auto fragment = text.find('#');
  const auto beforeFragment = text.substr(0, fragment);
  const auto query = beforeFragment.find('?');
  appendEscaped(out, beforeFragment.substr(0, query), urlPiece::path);
  if (query != std::string_view::npos) {
    out += '?';
    appendEscaped(out, beforeFragment.substr(query + 1), urlPiece::query);
  }
  if (fragment != std::string_view::npos) {
    out += '#';
    appendEscaped(out, text.substr(fragment + 1), urlPiece::fragment);
  }
  return out;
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
  // libcurl would write a blank in the query as "+" and keep a backslash or a quote as it is: the
  // reference reaches it already escaped, and libcurl only resolves.
  const std::string escaped = escapeUrlText(reference);
  const auto parsed = parse(base);
  if (parsed.code != CURLUE_OK) return refused(parsed.code);
  // The base's fragment is never part of the target (RFC 3986 section 5.2.2); libcurl would
  // resolve against the whole text of the base, and a query or a path would land in the fragment.
  curl_url_set(parsed.handle.get(), CURLUPART_FRAGMENT, nullptr, 0);
  std::string target;
  // An empty reference is the base, and one that is only a fragment keeps the base's path and
  // query; libcurl would drop the last segment of the path.
  if (escaped.empty() || escaped.starts_with('#')) {
    auto resolved = readUrl(part(parsed.handle, CURLUPART_URL) + escaped);
    if (!resolved) return std::unexpected(resolved.error());
    target = std::move(resolved->text);
  } else {
    const auto code =
        curl_url_set(parsed.handle.get(), CURLUPART_URL, escaped.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK) return refused(code);
    target = part(parsed.handle, CURLUPART_URL);
  }
  // libcurl takes a scheme that begins with a digit or a dot ("1a://x/"), which RFC 3986 reads as
  // no URL at all.
  if (!hasScheme(target)) return refused(CURLUE_BAD_SCHEME);
  // libcurl writes a host back with its escapes decoded, and keeps what a base held as it was. The
  // next request reads the escaped URL again, which fails where an escape makes a part longer than
  // libcurl takes it (an IPv6 zone).
  auto escapedTarget = escapeUrlText(target);
  if (auto judged = readUrl(escapedTarget); !judged) return std::unexpected(judged.error());
  return escapedTarget;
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

std::string urlWithPasswordHidden(std::string_view url) {
  auto pieces = cut(url);
  const auto& userInfo = pieces.userInfo;
  if (!userInfo || userInfo->find(':') == std::string_view::npos) return std::string(url);
  const std::string shown = std::string(userInfo->substr(0, userInfo->find(':') + 1)) + "***";
  pieces.userInfo = shown;
  return writeUrlAsWritten(pieces);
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
  return isSchemeName(url.scheme) && text.substr(url.scheme.size()).starts_with("://");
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
