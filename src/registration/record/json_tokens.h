// The tokens of a JSON text read from a jsonInput: the six punctuation characters, strings,
// numbers and the literals true, false and null, with the white space between them passed over.
// A string is only checked, its text going to the input's string route; a number is kept as
// written, whatever its size. Every token is read whole before the grammar looks at it, and the
// scanner reads one byte past a number only. It throws nothing but std::bad_alloc.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "registration/record/json_errors.h"
#include "registration/record/json_input.h"

namespace kelvaro {

enum class jsonToken {
  beginObject,
  endObject,
  beginArray,
  endArray,
  nameSeparator,
  valueSeparator,
  string,
  number,
  trueLiteral,
  falseLiteral,
  nullLiteral,
  end,       // the end of the input
  malformed  // a byte that begins no token or breaks the one it is in
};

class jsonTokens {
 public:
  explicit jsonTokens(jsonInput& source) : in(source) {}

  // Reads the next token.
  [[nodiscard]] jsonToken scan() {
    int c = ahead;
    ahead = noByte;
    if (c == noByte) c = in.next();
    while (c == ' ' || c == '\n' || c == '\r' || c == '\t') c = in.next();
    first = static_cast<char>(c);
    switch (c) {
      case '{':
        return jsonToken::beginObject;
      case '}':
        return jsonToken::endObject;
      case '[':
        return jsonToken::beginArray;
      case ']':
        return jsonToken::endArray;
      case ':':
        return jsonToken::nameSeparator;
      case ',':
        return jsonToken::valueSeparator;
      case '"':
        return string();
      case 't':
        return literal("true", jsonToken::trueLiteral);
      case 'f':
        return literal("false", jsonToken::falseLiteral);
      case 'n':
        return literal("null", jsonToken::nullLiteral);
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        return number(c);
      case -1:
        return jsonToken::end;
      default:
        atEnd = false;
        inside.reset();
        return jsonToken::malformed;
    }
  }

  // The number read last, as written.
  [[nodiscard]] std::string_view written() const { return text; }

  // The fault of the token read last (last), which the grammar could not take where it stood
  // (expected): the end of the input, a fault inside the token, or a token out of place, named by
  // its first character.
  [[nodiscard]] jsonFault fault(jsonToken last, jsonPlace expected) const {
    jsonFault found;
    if (last == jsonToken::end || (last == jsonToken::malformed && atEnd)) return found;
    found.where = expected;
    if (last != jsonToken::malformed) {
      found.character = std::string(1, first);
      return found;
    }
    found.where = inside.value_or(expected);
    found.character = in.lastCharacter();
    found.literal = word;
    found.matched = matched;
    return found;
  }

 private:
  static constexpr int noByte = -2;

  static bool isDigit(int c) { return c >= '0' && c <= '9'; }
  static bool isHexDigit(int c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  // A token broken at byte c (-1: the end of the input), at that place (where) inside it.
  jsonToken broken(int c, jsonPlace where) {
    atEnd = c < 0;
    inside = where;
    return jsonToken::malformed;
  }

  // The rest of a string, after its opening quote.
  jsonToken string() {
    while (true) {
      const int c = in.next();
      if (c == '"') return jsonToken::string;
      if (c == '\\') {
        const int letter = in.next();
        if (letter == 'u') {
          for (int digit = 0; digit < 4; ++digit) {
            const int d = in.next();
            if (!isHexDigit(d)) return broken(d, jsonPlace::inUnicodeEscape);
          }
        } else if (letter < 0 || std::string_view("\"\\/bfnrt").find(static_cast<char>(letter)) ==
                                     std::string_view::npos) {
          return broken(letter, jsonPlace::inEscape);
        }
      } else if (c < 0x20) {
        return broken(c, jsonPlace::inString);
      }
    }
  }

  // The rest of a literal, after its first letter.
  jsonToken literal(std::string_view letters, jsonToken found) {
    for (std::size_t i = 1; i < letters.size(); ++i) {
      const int c = in.next();
      if (c != letters[i]) {
        word = letters;
        matched = i;
        return broken(c, jsonPlace::inLiteral);
      }
    }
    return found;
  }

  // Appends the digits that follow to the number's text; returns the byte after them.
  int digits() {
    int c = in.next();
    while (isDigit(c)) {
      text += static_cast<char>(c);
      c = in.next();
    }
    return c;
  }

  // A number: a minus sign or its first digit (c), then the rest of it; the byte after it is kept
  // for the next token.
  jsonToken number(int c) {
    text.assign(1, static_cast<char>(c));
    if (c == '-') {
      c = in.next();
      if (!isDigit(c)) return broken(c, jsonPlace::inNumber);
      text += static_cast<char>(c);
    }
    c = c == '0' ? in.next() : digits();
    if (c == '.') {
      text += '.';
      c = in.next();
      if (!isDigit(c)) return broken(c, jsonPlace::afterDecimalPoint);
      text += static_cast<char>(c);
      c = digits();
    }
    if (c == 'e' || c == 'E') {
      text += static_cast<char>(c);
      c = in.next();
      if (c == '+' || c == '-') {
        text += static_cast<char>(c);
        c = in.next();
      }
      if (!isDigit(c)) return broken(c, jsonPlace::inExponent);
      text += static_cast<char>(c);
      c = digits();
    }
    ahead = c;
    return jsonToken::number;
  }

  jsonInput& in;
  int ahead = noByte;  // the byte read after a number, not yet scanned
  char first = 0;      // the first byte of the token read last
  std::string text;    // the number read last

  // Where the token read last broke, when it was malformed.
  std::optional<jsonPlace> inside;  // the place inside it; none at its first byte
  bool atEnd = false;               // at the end of the input
  std::string_view word;            // in a literal: the literal and the letters of it read
  std::size_t matched = 0;
};

}  // namespace kelvaro
