#include "registration/record/json_input.h"

#include <utf8proc.h>

#include <algorithm>

#include "base/unicode_text.h"

namespace kelvaro {

namespace {

int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isHighSurrogate(int v) { return v >= 0xd800 && v <= 0xdbff; }
bool isLowSurrogate(int v) { return v >= 0xdc00 && v <= 0xdfff; }

}  // namespace

int jsonInput::peek(std::size_t ahead) const {
  std::size_t p = piece;
  std::size_t o = offset + ahead;
  while (p < source.size() && o >= source[p].size()) {
    o -= source[p].size();
    ++p;
  }
  if (p == source.size()) return -1;
  return static_cast<unsigned char>(source[p][o]);
}

// The value of the four hexadecimal digits that many bytes ahead, or -1.
int jsonInput::hex4(std::size_t ahead) const {
  int value = 0;
  for (std::size_t i = ahead; i < ahead + 4; ++i) {
    const int digit = hexValue(peek(i));
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

void jsonInput::skip(std::size_t n) {
  offset += n;
  while (piece < source.size() && offset >= source[piece].size()) {
    offset -= source[piece].size();
    if (onPassed) onPassed(piece);
    ++piece;
  }
}

void jsonInput::emit(std::string_view bytes, std::string_view originalBytes) {
  std::copy(bytes.begin(), bytes.end(), out);
  outLen = static_cast<std::uint8_t>(bytes.size());
  outPos = 0;
  std::copy(originalBytes.begin(), originalBytes.end(), original);
  originalLen = static_cast<std::uint8_t>(originalBytes.size());
}

// The escape's backslash has been passed on; the letter after it, which closes no string, follows.
void jsonInput::passEscapeLetter() {
  where = place::inString;
  const char letter = static_cast<char>(peek(0));
  emit({&letter, 1}, {});
  skip(1);
}

bool jsonInput::fillCharacter() {
  outLen = outPos = 0;
  const int first = peek(0);
  if (first < 0) return false;
  if (first >= 0x80) {
    fillNonAscii();
  } else if (where == place::escape) {
    passEscapeLetter();
  } else {
    fillAscii(static_cast<char>(first));
  }
  return true;
}

// The valid UTF-8 character at the cursor, copied into sequence (whose first byte is set when the
// input has one); empty when the bytes there begin none.
std::string_view jsonInput::characterAhead(char (&sequence)[4]) const {
  // The bytes of the current piece at once, then any that follow in the next pieces.
  std::size_t have = piece < source.size() ? source[piece].substr(offset, 4).copy(sequence, 4) : 0;
  for (; have < 4 && peek(have) >= 0; ++have) sequence[have] = static_cast<char>(peek(have));
  const auto step = decodeUtf8At({sequence, have}, 0);
  if (step.codePoint < 0) return {};
  return {sequence, step.width};
}

// An ASCII byte outside an escape, which may open or close a string or begin an escape.
void jsonInput::fillAscii(char byte) {
  if (where == place::outside && byte == '"') {
    where = place::inString;
    if (route.take) {
      if (route.open) route.open();
      diverting = true;
    }
  } else if (where == place::inString && byte == '\\') {
    where = place::escape;
  } else if (where == place::inString && byte == '"') {
    where = place::outside;
  }
  emit({&byte, 1}, {});
  skip(1);
}

// A byte of 0x80 or more: the whole UTF-8 character it begins, or U+FFFD for that byte alone.
void jsonInput::fillNonAscii() {
  if (where == place::escape) where = place::inString;
  char sequence[4];
  const std::string_view character = characterAhead(sequence);
  if (!character.empty()) {
    emit(character, character);
    skip(character.size());
  } else {
    emit("\xef\xbf\xbd", {sequence, 1});
    skip(1);
  }
}

// The cursor stands inside a diverted string: its text goes to the route up to the closing quote,
// which is left for the reader, or up to a fault or the end of the input.
void jsonInput::divertText() {
  diverting = false;
  while (true) {
    if (piece < source.size() && offset < source[piece].size()) {
      const std::string_view bytes = source[piece];
      std::size_t end = offset;
      while (end < bytes.size() && isPlain(bytes[end]) &&
             static_cast<unsigned char>(bytes[end]) >= 0x20) {
        ++end;
      }
      if (end > offset) {
        route.take(bytes.substr(offset, end - offset));
        skip(end - offset);
        continue;
      }
    }
    const int first = peek(0);
    if (first < 0x20 || first == '"') return;
    if (first == '\\') {
      if (!divertEscape()) return;
      continue;
    }
    char sequence[4];
    const std::string_view character = characterAhead(sequence);
    if (!character.empty()) {
      route.take(character);
      skip(character.size());
    } else {
      route.take("\xef\xbf\xbd");
      skip(1);
    }
  }
}

// Passes on the character of the escape at the cursor and moves past it; false for a malformed
// escape, which is left where it is.
bool jsonInput::divertEscape() {
  const int letter = peek(1);
  const std::string_view simple = "\"\"\\\\//b\bf\fn\nr\rt\t";
  for (std::size_t i = 0; i < simple.size(); i += 2) {
    if (letter == simple[i]) {
      route.take(simple.substr(i + 1, 1));
      skip(2);
      return true;
    }
  }
  const int code = letter == 'u' ? hex4(2) : -1;
  if (code < 0) return false;
  utf8proc_int32_t codePoint = code;
  std::size_t length = 6;
  if (isHighSurrogate(code) && peek(6) == '\\' && peek(7) == 'u' && isLowSurrogate(hex4(8))) {
    codePoint = 0x10000 + ((code - 0xd800) << 10) + (hex4(8) - 0xdc00);
    length = 12;
  } else if (isHighSurrogate(code) || isLowSurrogate(code)) {
    codePoint = 0xfffd;
  }
  utf8proc_uint8_t encoded[4];
  const auto width = utf8proc_encode_char(codePoint, encoded);
  route.take({reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(width)});
  skip(length);
  return true;
}

// The bytes emitted last are those of one character, or a run of bytes that stand for themselves.
std::string jsonInput::lastCharacter() const {
  if (originalLen == 0) return {&out[outPos - 1], 1};
  return {original, originalLen};
}

}  // namespace kelvaro
