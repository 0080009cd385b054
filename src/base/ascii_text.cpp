/*
 * ASCII character classes, case folding and blank trimming, each working byte by byte. Only "A" to
 * "Z" ever change case, so UTF-8 bytes above 0x7F pass through every function here unchanged.
 */
#include "base/ascii_text.h"

#include <algorithm>

namespace kelvaro {

namespace {

// Maps only "A" to "Z"; equalIgnoringCase, lowerFirst and lowerAscii all fold through it.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool isAsciiText(std::string_view text) {
  // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative and
  // pass a plain "< 0x80" test.
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool isAsciiLetterOrDigit(char c) { return isAsciiLetter(c) || isAsciiDigit(c); }

bool isHexDigit(char c) {
  return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isAsciiControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  // ranges::equal is false when the lengths differ, so "Ab" against "abc" fails before any letter
  // is compared.
  return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

std::string lowerFirst(std::string_view text) {
  std::string out(text);
  if (!out.empty()) out.front() = lower(out.front());
  return out;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lower);
  return out;
}

// Returns a view into the caller's text, with no copy; a text made only of blanks becomes empty.
std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace kelvaro
