#include "base/quote.h"

#include <utf8proc.h>

#include <fmt/format.h>

namespace {

// One decoded step of a UTF-8 text: the code point, or -1 for a byte that starts no valid sequence.
struct utf8Step {
  std::int32_t rune;
  std::size_t width;
};

utf8Step decodeAt(std::string_view text, std::size_t pos) {
  utf8proc_int32_t rune = 0;
  const auto* start = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos);
  const auto width = utf8proc_iterate(start, static_cast<utf8proc_ssize_t>(text.size() - pos), &rune);
  if (width <= 0) return {-1, 1};
  return {rune, static_cast<std::size_t>(width)};
}

bool isPrintable(std::int32_t rune) {
  if (rune == ' ') return true;
  const auto category = utf8proc_category(rune);
  return category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_SO;
}

void appendEscaped(std::string& out, std::int32_t rune) {
  switch (rune) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (rune < 0x80) {
    out += fmt::format("\\x{:02x}", rune);
  } else if (rune < 0x10000) {
    out += fmt::format("\\u{:04x}", rune);
  } else {
    out += fmt::format("\\U{:08x}", rune);
  }
}

// Appends one step of text to out, escaped; returns the width that was consumed.
std::size_t appendQuotedStep(std::string& out, std::string_view text, std::size_t pos, char quote) {
  const auto step = decodeAt(text, pos);
  if (step.rune < 0) {
    out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[pos]));
  } else if (step.rune == quote || step.rune == '\\') {
    out += '\\';
    out += static_cast<char>(step.rune);
  } else if (isPrintable(step.rune)) {
    out.append(text.substr(pos, step.width));
  } else {
    appendEscaped(out, step.rune);
  }
  return step.width;
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) pos += appendQuotedStep(out, text, pos, '"');
  out += '"';
  return out;
}

std::string quotedChar(std::string_view character) {
  std::string out = "'";
  if (!character.empty()) appendQuotedStep(out, character, 0, '\'');
  out += '\'';
  return out;
}

std::string escapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x20 || byte == 0x7f) {
      appendEscaped(out, byte);
    } else if (byte == 0xc2 && pos + 1 < text.size() &&
               static_cast<unsigned char>(text[pos + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[pos + 1]) <= 0x9f) {
      appendEscaped(out, static_cast<unsigned char>(text[pos + 1]));
      ++pos;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

bool needsQuoting(std::string_view text) {
  if (text.empty()) return true;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto step = decodeAt(text, pos);
    if (step.rune < 0 || step.rune == ' ' || step.rune == '=' || step.rune == '"') return true;
    const auto category = utf8proc_category(step.rune);
    if (category == UTF8PROC_CATEGORY_ZS || !isPrintable(step.rune)) return true;
    pos += step.width;
  }
  return false;
}
