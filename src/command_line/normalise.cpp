#include "command_line/normalise.h"

#include <utf8proc.h>

#include "base/unicode_text.h"
#include "net/url_password.h"
#include "settings.h"

namespace kelvaro {

std::string lowerCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
      ++pos;
      continue;
    }
    const auto step = decodeUtf8At(text, pos);
    const utf8proc_int32_t rune = step.codePoint < 0 ? 0xFFFD : utf8proc_tolower(step.codePoint);
    pos += step.width;
    utf8proc_uint8_t encoded[4];
    const auto length = utf8proc_encode_char(rune, encoded);
    out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
  }
  return out;
}

std::string removeSchemes(std::string_view text) {
  static constexpr std::string_view schemes[] = {"http://", "https://"};
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    bool removed = false;
    for (const auto scheme : schemes) {
      if (text.substr(pos).starts_with(scheme)) {
        pos += scheme.size();
        removed = true;
        break;
      }
    }
    if (!removed) out += text[pos++];
  }
  return out;
}

std::vector<std::string_view> segments(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto slash = text.find('/', start);
    if (slash == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
}

std::string extractDomain(std::string_view url) {
  const auto text = removeSchemes(lowerCase(url));
  return std::string(segments(text).front());
}

// The resolver option's text rules are the command line's own, not a URL reader's: a scheme is
// removed wherever it stands, the text is cut at its first "/" whatever precedes it, and a ":" in
// that first segment makes a plain server. What comes out is a resolver text, which the resolver
// client then reads as a URL (net/url) or as host and port. The password goes first, before any
// rule could cut, lower-case or convert it: no check and no line after this one ever holds it.
std::string cleanDnsURL(std::string_view url) {
  const auto start = url.find_first_not_of(settings::ArgPrefix);
  const auto option = withPasswordHidden(start == std::string_view::npos ? "" : url.substr(start));
  const auto lowered = lowerCase(option);
  if (lowered == "system") return lowered;

  const auto text = removeSchemes(lowered);
  const auto parts = segments(text);
  if (parts.front().find(':') != std::string_view::npos) return std::string(parts.front());
  if (parts.size() == 1) return "https://" + text + "/dns-query";
  return "https://" + text;
}

}  // namespace kelvaro
