#include "net/domain_name.h"

#include <fmt/format.h>
#include <idn2.h>
#include <punycode.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "base/ascii_text.h"
#include "base/quote.h"
#include "base/unicode_text.h"

namespace kelvaro {

namespace {

constexpr std::size_t maxNameLength = 253;
constexpr std::size_t maxLabelLength = 63;
constexpr std::string_view acePrefix = "xn--";

struct idn2Deleter {
  void operator()(char* p) const noexcept { idn2_free(p); }
};
using idn2Text = std::unique_ptr<char, idn2Deleter>;

struct mallocDeleter {
  void operator()(utf8proc_uint8_t* p) const noexcept { std::free(p); }
};
using utf8procText = std::unique_ptr<utf8proc_uint8_t, mallocDeleter>;

// True when the text holds only ASCII letters, digits and hyphens.
bool isLetterDigitHyphen(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return isAsciiLetterOrDigit(c) || c == '-'; });
}

// The labels of a name as IDNA reads it: cut at the full stop and at U+3002, U+FF0E and U+FF61.
std::vector<std::string_view> idnaLabels(std::string_view name) {
  std::vector<std::string_view> labels;
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < name.size();) {
    std::size_t width = name[pos] == '.' ? 1 : 0;
    for (const std::string_view dot : {"\u3002", "\uFF0E", "\uFF61"}) {
      if (width == 0 && name.substr(pos).starts_with(dot)) width = dot.size();
    }
    if (width == 0) {
      ++pos;
      continue;
    }
    labels.push_back(name.substr(start, pos - start));
    pos += width;
    start = pos;
  }
  labels.push_back(name.substr(start));
  return labels;
}

// Returns the IDNA A-label of a label with characters outside ASCII, or nothing when the label does
// not convert, converts to nothing (the mapping drops U+FE0E and the other variation selectors, so
// such a label would vanish and a name of one would ask for the root) or its conversion holds
// anything but letters, digits and hyphens: the mapping turns some look-alikes into DNS syntax
// (U+FE68 into "\", U+2100 into "a/c").
std::optional<std::string> aLabel(std::string_view label) {
  const std::string text(label);
  char* converted = nullptr;
  const int status = idn2_to_ascii_8z(text.c_str(), &converted, IDN2_NONTRANSITIONAL);
  const idn2Text owned(converted);
  if (status != IDN2_OK || !owned || *owned == '\0' || !isLetterDigitHyphen(owned.get()))
    return std::nullopt;
  return std::string(owned.get());
}

bool hasAcePrefix(std::string_view label) {
  return equalIgnoringCase(label.substr(0, acePrefix.size()), acePrefix);
}

// True when IDNA reads the label as one that begins with "xn--". Its mapping (UTS #46) is taken
// here as NFKC with case folding and without default-ignorable characters: "XN--", full-width
// letters, U+FE63 and U+FF0D as "-", a soft hyphen or a variation selector inside the prefix. A
// label that is not UTF-8 does not begin so; its conversion fails on its own.
bool readsAsAceLabel(std::string_view label) {
  if (isAsciiText(label)) return hasAcePrefix(label);
  utf8proc_uint8_t* mapped = nullptr;
  const auto length = utf8proc_map(
      reinterpret_cast<const utf8proc_uint8_t*>(label.data()),
      static_cast<utf8proc_ssize_t>(label.size()), &mapped,
      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT |
                                     UTF8PROC_CASEFOLD | UTF8PROC_IGNORE));
  const utf8procText owned(mapped);
  if (length < 0 || !owned) return false;
  const std::string_view text(reinterpret_cast<const char*>(owned.get()),
                              static_cast<std::size_t>(length));
  return text.starts_with(acePrefix);
}

std::string punycodeReason(int status) {
  return lowerFirst(punycode_strerror(static_cast<Punycode_status>(status)));
}

// A label that begins with "xn--" must decode as Punycode; it stays as it is. The decoder takes
// what follows the prefix, or the whole label when the prefix is not written in ASCII; Punycode is
// ASCII, so a label with characters outside ASCII never decodes.
Result<std::string> checkAceLabel(std::string_view label) {
  const auto encoded = hasAcePrefix(label) ? label.substr(acePrefix.size()) : label;
  std::vector<punycode_uint> points(encoded.size() + 1);
  std::size_t length = points.size();
  const int status =
      punycode_decode(encoded.size(), encoded.data(), &length, points.data(), nullptr);
  if (status != punycode_success) {
    return fail(fmt::format("label {} is not valid punycode: {}", kelvaro::quoted(label),
                            punycodeReason(status)));
  }
  return std::string(label);
}

// A label with characters outside ASCII becomes "xn--" and its Punycode encoding.
Result<std::string> encodeLabel(std::string_view label) {
  std::vector<punycode_uint> points;
  for (std::size_t pos = 0; pos < label.size();) {
    const auto step = decodeUtf8At(label, pos);
    if (step.codePoint < 0)
      return fail(fmt::format("label {} is not valid UTF-8", kelvaro::quoted(label)));
    points.push_back(static_cast<punycode_uint>(step.codePoint));
    pos += step.width;
  }
  // Each code point takes a handful of base-36 digits at most; the library reports a short buffer.
  std::string encoded(points.size() * 8 + maxLabelLength, '\0');
  std::size_t length = encoded.size();
  const int status =
      punycode_encode(points.size(), points.data(), nullptr, &length, encoded.data());
  if (status != punycode_success) {
    return fail(fmt::format("label {} cannot be written as punycode: {}", kelvaro::quoted(label),
                            punycodeReason(status)));
  }
  encoded.resize(length);
  return std::string(acePrefix) + encoded;
}

// The label's ASCII form. IDNA never makes a Unicode label that begins with "xn--": a label with
// characters outside ASCII of which a part reads so (the part after U+3002, U+FF0E or U+FF61
// included, where IDNA cuts labels too) fails like an ASCII one that does not decode.
Result<std::string> asciiLabel(std::string_view label) {
  if (isAsciiText(label)) return hasAcePrefix(label) ? checkAceLabel(label) : std::string(label);
  for (const auto part : idnaLabels(label)) {
    if (!readsAsAceLabel(part)) continue;
    if (auto decoded = checkAceLabel(part); !decoded) return decoded;
  }
  return encodeLabel(label);
}

Result<std::string> asciiForm(std::string_view name) {
  std::string ascii;
  std::size_t start = 0;
  while (true) {
    const auto dot = name.find('.', start);
    const auto label =
        name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    auto converted = asciiLabel(label);
    if (!converted) return converted;
    ascii += *converted;
    if (dot == std::string_view::npos) return ascii;
    ascii += '.';
    start = dot + 1;
  }
}

std::string lengthError(std::string_view kind, std::size_t length, std::size_t limit) {
  if (length == 0) return fmt::format("{} is empty", kind);
  return fmt::format("{} is too long: got {}, max {}", kind, length, limit);
}

std::string labelError(std::string_view kind, std::string_view label, std::string_view reason) {
  return fmt::format("bad {} {}: {}", kind, kelvaro::quoted(label), reason);
}

// Returns the reason why the last label is refused, or nothing.
std::optional<std::string> topLevelLabelError(std::string_view label) {
  constexpr std::string_view kind = "top-level domain name label";
  if (label.empty() || label.size() > maxLabelLength) {
    return labelError(kind, label, lengthError(kind, label.size(), maxLabelLength));
  }
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char c = label[i];
    const bool inner = i != 0 && i + 1 != label.size();
    if (isAsciiLetterOrDigit(c) || (c == '-' && inner)) continue;
    return labelError(kind, label,
                      fmt::format("bad {} rune {}", kind, quotedChar(label.substr(i))));
  }
  if (std::all_of(label.begin(), label.end(), isAsciiDigit)) {
    return labelError(kind, label, "all octets are numeric");
  }
  return std::nullopt;
}

// Returns the reason why the ASCII form is refused, or nothing.
std::optional<std::string> nameError(std::string_view ascii) {
  constexpr std::string_view kind = "domain name";
  if (ascii.empty() || ascii.size() > maxNameLength)
    return lengthError(kind, ascii.size(), maxNameLength);
  const auto lastDot = ascii.rfind('.');
  if (lastDot != std::string_view::npos) {
    std::size_t start = 0;
    while (start <= lastDot) {
      const auto dot = ascii.find('.', start);
      const auto label = ascii.substr(start, dot - start);
      if (label.empty() || label.size() > maxLabelLength) {
        constexpr std::string_view labelKind = "domain name label";
        return labelError(labelKind, label, lengthError(labelKind, label.size(), maxLabelLength));
      }
      start = dot + 1;
    }
  }
  return topLevelLabelError(lastDot == std::string_view::npos ? ascii : ascii.substr(lastDot + 1));
}

}  // namespace

Result<std::string> domainNameAscii(std::string_view name) {
  auto ascii = asciiForm(name);
  if (!ascii) return fail(fmt::format("bad domain name {}", kelvaro::quoted(name)), ascii.error());
  if (auto reason = nameError(*ascii))
    return fail(fmt::format("bad domain name {}: {}", kelvaro::quoted(name), *reason));
  return ascii;
}

std::string lookupName(std::string_view name) {
  const std::string whole(name);
  // Escapes mean nothing to IDNA, and the library would read only up to a NUL.
  const bool escapedOrCut =
      name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos;
  if (isAsciiText(name) || escapedOrCut) return whole;
  // Label by label: an ASCII label (an underscore one such as _dmarc included) is asked as written,
  // any other by its A-label; one label without a usable A-label leaves the whole name as written.
  std::string asked;
  const auto labels = idnaLabels(name);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const auto label = labels[i];
    if (i != 0) asked += '.';
    if (isAsciiText(label)) {
      asked += label;
      continue;
    }
    auto converted = aLabel(label);
    if (!converted) return whole;
    asked += *converted;
  }
  return asked;
}

}  // namespace kelvaro
