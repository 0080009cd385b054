// The byte stream that the JSON scanner sees for a response body held in pieces, with every byte
// that starts no valid UTF-8 sequence replaced by U+FFFD. Nothing is copied whole, and a piece that
// the reader has moved past is never read again. With a string route, the text of every
// string goes there instead, its escapes decoded (a lone surrogate as U+FFFD) and its bytes
// repaired the same way, in pieces as it is read, and the reader sees an empty string in its
// place: a string of any length then costs the reader nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace kelvaro {

// Where the texts of strings go: open is called at the opening quote of each string, take with its
// decoded bytes (valid UTF-8) in pieces, in order. At a fault in a string (a control character, a
// malformed escape) the text stops there and the reader is given the rest, so that it fails at the
// same character as without a route.
struct stringRoute {
  std::function<void()> open;
  std::function<void(std::string_view)> take;
};

struct jsonInput {
  // The pieces must outlive the input. passed, when set, is called with the index of each piece
  // as the reader moves past it, once, in order; the piece's bytes may be released then.
  explicit jsonInput(std::span<const std::string_view> pieces,
                     std::function<void(std::size_t)> passed = {}, stringRoute strings = {})
      : source(pieces), onPassed(std::move(passed)), route(std::move(strings)) {}

  // The next repaired byte (0 to 255), or -1 at the end of the input.
  [[nodiscard]] int next() {
    if (!fill()) return -1;
    return static_cast<unsigned char>(out[outPos++]);
  }
  // The original bytes of the character that the last byte taken belongs to (one byte for a byte
  // that was replaced). Only for a byte taken, not after the end.
  [[nodiscard]] std::string lastCharacter() const;

 private:
  enum class place { outside, inString, escape };

  [[nodiscard]] int peek(std::size_t ahead) const;
  [[nodiscard]] int hex4(std::size_t ahead) const;
  void skip(std::size_t n);
  void divertText();
  [[nodiscard]] bool divertEscape();
  void emit(std::string_view bytes, std::string_view original);
  [[nodiscard]] bool fillCharacter();
  void fillAscii(char byte);
  void fillNonAscii();
  // Inline, defined in json_input.cpp: on the path of every byte that is not ASCII.
  [[nodiscard]] inline std::string_view characterAhead(char (&sequence)[4]) const;
  void passEscapeLetter();

  // Most bytes are ASCII that changes no string state; a run of them is passed on here at once.
  [[nodiscard]] bool fill() {
    if (outPos < outLen) return true;
    if (diverting) divertText();
    if (where != place::escape && piece < source.size()) {
      const std::string_view bytes = source[piece];
      std::uint8_t taken = 0;
      while (taken < sizeof out && offset < bytes.size() && isPlain(bytes[offset])) {
        out[taken++] = bytes[offset++];
      }
      if (taken > 0) {
        outLen = taken;
        outPos = 0;
        originalLen = 0;
        if (offset == bytes.size()) skip(0);
        return true;
      }
    }
    return fillCharacter();
  }

  static bool isPlain(char byte) {
    return static_cast<unsigned char>(byte) < 0x80 && byte != '"' && byte != '\\';
  }

  std::span<const std::string_view> source;
  std::function<void(std::size_t)> onPassed;
  stringRoute route;
  bool diverting = false;  // inside a string whose text goes to the route
  std::size_t piece = 0;
  std::size_t offset = 0;
  place where = place::outside;

  char out[16] = {};
  std::uint8_t outLen = 0;
  std::uint8_t outPos = 0;
  char original[4] = {};
  std::uint8_t originalLen = 0;  // 0: each emitted byte stands for itself
};

}  // namespace kelvaro
