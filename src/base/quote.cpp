/*
 * Escapes text for messages by walking it one UTF-8 step at a time with decodeUtf8At. quoted and
 * quotedChar share appendQuotedStep, which keeps printable characters as their original bytes,
 * puts a backslash before the active quote and backslash, and passes everything else to
 * appendEscaped or appendStrayByte. escapeControls makes its own pass that escapes only controls
 * and bidirectional marks. needsQuoting reuses the same decoding and printability test.
 */
#include "base/quote.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include "base/unicode_text.h"

namespace kelvaro {

namespace {

// In utf8proc's order, LU to SO covers letters, marks, numbers, punctuation and symbols.
// Separators, controls, format, private-use and unassigned code points fall outside it, so space
// has to be let in by hand.
bool isPrintable(std::int32_t codePoint) {
  if (codePoint == ' ') return true;
  const auto category = utf8proc_category(codePoint);
  return category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_SO;
}

// A byte that starts no valid UTF-8 sequence.
void appendStrayByte(std::string& out, unsigned char byte) {
  out += fmt::format("\\x{:02x}", byte);
}

// Embeddings, overrides and isolates, which reorder the text that follows them on a terminal.
bool isBidiControl(std::int32_t codePoint) {
  return (codePoint >= 0x202a && codePoint <= 0x202e) ||
         (codePoint >= 0x2066 && codePoint <= 0x2069);
}

void appendEscaped(std::string& out, std::int32_t codePoint) {
  switch (codePoint) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (codePoint < 0x80) {
    out += fmt::format("\\x{:02x}", codePoint);
  } else if (codePoint < 0x10000) {
    out += fmt::format("\\u{:04x}", codePoint);
  } else {
    out += fmt::format("\\U{:08x}", codePoint);
  }
}

// Appends one step of text to out, escaped; returns the width that was consumed.
std::size_t appendQuotedStep(std::string& out, std::string_view text, std::size_t pos, char quote) {
  const auto step = decodeUtf8At(text, pos);
  // A stray byte has width 1, so the next step starts at the following byte.
  if (step.codePoint < 0) {
    appendStrayByte(out, static_cast<unsigned char>(text[pos]));
  } else if (step.codePoint == quote || step.codePoint == '\\') {
    out += '\\';
    out += static_cast<char>(step.codePoint);
  } else if (isPrintable(step.codePoint)) {
    // Copies the input's own bytes instead of encoding the code point again.
    out.append(text.substr(pos, step.width));
  } else {
    appendEscaped(out, step.codePoint);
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
  // Only the first step is quoted and any further bytes are ignored; an empty text gives ''.
  if (!character.empty()) appendQuotedStep(out, character, 0, '\'');
  out += '\'';
  return out;
}

std::string escapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    // ASCII needs no decoding: only 0x00 to 0x1F and DEL are escaped, so ESC becomes \x1b.
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7f) {
        appendEscaped(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++pos;
      continue;
    }
    const auto step = decodeUtf8At(text, pos);
    if (step.codePoint < 0) {
      // A stray byte from 0x80 to 0x9F is a C1 control to a terminal that reads 8-bit codes.
      if (byte <= 0x9f) {
        appendStrayByte(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
    } else if (step.codePoint <= 0x9f || isBidiControl(step.codePoint)) {
      appendEscaped(out, step.codePoint);
    } else {
      out.append(text.substr(pos, step.width));
    }
    pos += step.width;
  }
  return out;
}

bool needsQuoting(std::string_view text) {
  if (text.empty()) return true;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto step = decodeUtf8At(text, pos);
    if (step.codePoint < 0 || step.codePoint == ' ' || step.codePoint == '=' ||
        step.codePoint == '"') {
      return true;
    }
    const auto category = utf8proc_category(step.codePoint);
    if (category == UTF8PROC_CATEGORY_ZS || !isPrintable(step.codePoint)) return true;
    pos += step.width;
  }
  return false;
}

}  // namespace kelvaro
