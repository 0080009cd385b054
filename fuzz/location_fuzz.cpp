// Any Location value against any request URL: resolving it never crashes, a URL that comes out is
// one that RFC 3986 allows, byte by byte in every part, and resolving that URL against itself gives
// it back unchanged. The input is the request URL, a NUL byte and the Location value; an input
// without a NUL byte is a Location value against a fixed request URL.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/quote.h"
#include "registration/fetch/redirect.h"

using namespace kelvaro;

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// RFC 3986 section 2: unreserved characters, sub-delims and the extra characters that a part
// allows, each "%" the start of two hexadecimal digits.
bool onlyAllowed(std::string_view text, std::string_view extra) {
  constexpr std::string_view unreservedMarksAndSubDelims = "-._~!$&'()*+,;=";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
      i += 2;
    } else if (!isAlpha(c) && !isDigit(c) &&
               unreservedMarksAndSubDelims.find(c) == std::string_view::npos &&
               extra.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool onlyDigits(std::string_view text) {
  for (const char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

// RFC 3986 section 3.2: user information, then a registered name or an IP literal in brackets
// (with an RFC 6874 zone), then an optional port.
bool authorityAllowed(std::string_view authority) {
  if (const auto at = authority.find('@'); at != std::string_view::npos) {
    if (!onlyAllowed(authority.substr(0, at), ":")) return false;
    authority.remove_prefix(at + 1);
  }
  if (!authority.starts_with('[')) {
    const auto colon = authority.find(':');
    return onlyAllowed(authority.substr(0, colon), "") &&
           (colon == std::string_view::npos || onlyDigits(authority.substr(colon + 1)));
  }
  const auto close = authority.find(']');
  if (close == std::string_view::npos) return false;
  const auto after = authority.substr(close + 1);
  if (!after.empty() && !(after.starts_with(':') && onlyDigits(after.substr(1)))) return false;
  const auto literal = authority.substr(1, close - 1);
  if (literal.starts_with('v')) return onlyAllowed(literal, ":");
  const auto zone = literal.find("%25");
  for (const char c : literal.substr(0, zone)) {
    if (!isHex(c) && c != ':' && c != '.') return false;
  }
  return zone == std::string_view::npos ||
         (zone + 3 < literal.size() && onlyAllowed(literal.substr(zone + 3), ""));
}

// RFC 3986 section 3: an absolute URI (scheme ":" hier-part ["?" query] ["#" fragment]), each part
// holding only the characters that its rule allows.
bool isRfc3986Uri(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(text.front())) return false;
  for (const char c : text.substr(0, colon)) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  text.remove_prefix(colon + 1);
  const auto hash = text.find('#');
  if (hash != std::string_view::npos && !onlyAllowed(text.substr(hash + 1), ":@/?")) return false;
  text = text.substr(0, hash);
  const auto question = text.find('?');
  if (question != std::string_view::npos && !onlyAllowed(text.substr(question + 1), ":@/?")) {
    return false;
  }
  text = text.substr(0, question);
  if (text.starts_with("//")) {
    text.remove_prefix(2);
    const auto authority = text.substr(0, text.find('/'));
    if (!authorityAllowed(authority)) return false;
    text.remove_prefix(authority.size());
  }
  return onlyAllowed(text, ":@/");
}

[[noreturn]] void report(const char* what, std::string_view base, std::string_view location,
                         std::string_view result) {
  std::fprintf(stderr, "%s: %s + %s gave %s\n", what, quoted(base).c_str(),
               quoted(location).c_str(), quoted(result).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto nul = input.find('\0');
  const std::string_view base = nul == std::string_view::npos
                                    ? "https://boot.test/bootstrap/ip/192.0.2.1"
                                    : input.substr(0, nul);
  const std::string_view location = nul == std::string_view::npos ? input : input.substr(nul + 1);
  const auto next = resolveLocation(base, location);
  if (!next) return 0;
  if (!isRfc3986Uri(*next)) report("not an RFC 3986 URI", base, location, *next);
  const auto again = resolveLocation(*next, *next);
  if (!again) report("refused against itself", base, location, *next);
  if (*again != *next) report("changed against itself", *next, *next, *again);
  return 0;
}
