// The one reader of URLs. libcurl's URL parser judges and writes them wherever its rules are the
// program's; the text is cut by hand (RFC 3986) where a message must show it as written, and where
// a byte that libcurl would keep as it is, or write as "+", must be escaped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvaro {

// An absolute URL as libcurl reads and normalises it.
struct normalisedUrl {
  std::string text;    // the whole URL as libcurl writes it back
  std::string scheme;  // lower case
  std::string host;    // as libcurl keeps it; an IPv6 address in square brackets
  std::string port;    // as written, else the scheme's default port where libcurl knows it
  std::optional<std::string> user, password;  // percent-escapes decoded
};

// Reads an absolute URL of any scheme into libcurl's normalised form. Fails with libcurl's message
// ("Bad hostname", "No host part in the URL", ...) or "out of memory".
[[nodiscard]] Result<normalisedUrl> readUrl(std::string_view text);

// The absolute URL that reference points to from base (RFC 3986 section 5.2): never with the
// base's fragment, with the reference's own. Every byte that RFC 3986 does not allow in its part,
// in any part, goes out percent-encoded with capital hexadecimal digits: a blank as %20 (never
// "+"), a backslash as %5C, a character outside ASCII as its UTF-8 bytes (é as %C3%A9); escapes
// already written stay as they are. libcurl writes the rest: an empty path as "/", an empty query
// or fragment left out, dot segments removed. Fails with "invalid percent-escape \"%zz\"" when a
// percent sign of the reference starts no whole escape, with libcurl's message for the part that
// holds a control character ("Bad path", "Bad query", "Bad fragment", "Bad hostname", "Bad user")
// or a scheme that does not begin with a letter ("Bad scheme"), else like readUrl when base or the
// reference cannot be read.
[[nodiscard]] Result<std::string> resolveReference(std::string_view base,
                                                   std::string_view reference);

// Parts that urlWithout can leave out.
enum class urlPart { credentials, fragment };

// The URL as libcurl writes it without the parts named (credentials: user name, password and
// options). Fails like readUrl.
[[nodiscard]] Result<std::string> urlWithout(std::string_view text,
                                             std::initializer_list<urlPart> parts);

// The URL with the password of its user information as "***", cut as RFC 3986 cuts it (the user
// information ends at the authority's last "@"; its password follows its first ":"), and nothing
// else changed: the form in which a URL that libcurl has read travels, since no request sends
// credentials. The URL as it is when it holds no password. Never fails.
[[nodiscard]] std::string urlWithPasswordHidden(std::string_view url);

// The URL as libcurl writes it (an empty path as "/", dot segments kept) with its query set to
// query, which must be URL text already, and without a fragment. Fails like readUrl.
[[nodiscard]] Result<std::string> urlWithQuery(std::string_view text, std::string_view query);

// True when the text begins with an RFC 3986 scheme followed by "://".
[[nodiscard]] bool hasScheme(std::string_view text);

// The first percent sign that is not followed by two hexadecimal digits (RFC 3986 section 2.1),
// with what follows it up to two bytes, or nothing when every escape is whole.
[[nodiscard]] std::optional<std::string_view> badPercentEscape(std::string_view text);

// A URL with its pieces as written: cut by RFC 3986 appendix B, the authority at its last "@".
// The views point into the text that was read. This is for a URL that must go out and show as the
// user wrote it, a resolver's URL: libcurl's normalised form would remove its dot segments
// ("/a/../dns-query"), change its percent-escapes and read "https:///x" as host "x", and what the
// path means is the server's to judge.
struct urlAsWritten {
  std::string_view scheme;
  bool hasAuthority = false;  // "//" follows the scheme
  std::optional<std::string_view> userInfo;
  std::string_view hostPart;  // host, and ":" and port when written
  std::string_view path;
  std::optional<std::string_view> query;  // without its "?"
  std::string_view rest;                  // path, "?" query and "#" fragment
};

// Reads a URL with an authority ("scheme://...") as RFC 3986 writes it: libcurl's parser judges
// it, except that a host may be empty (a reg-name can be; what to make of it is the caller's) and
// that every percent sign must start a whole escape. Fails with "invalid percent-escape \"%zz\""
// or with libcurl's message.
[[nodiscard]] Result<urlAsWritten> readUrlAsWritten(std::string_view text);

// Writes the pieces back as one text: the scheme and ":" when there is one; "//", the user
// information and "@" when written, and the host part when it has an authority; then the rest.
// Gives back the text that was read; a caller may put pieces of its own in first. Never fails.
[[nodiscard]] std::string writeUrlAsWritten(const urlAsWritten& url);

}  // namespace kelvaro
