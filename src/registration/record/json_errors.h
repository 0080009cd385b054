// Texts for JSON that cannot be read: where the scanner stopped turned into a message that names
// the offending character and what was expected in its place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvaro {

// Where the scanner stood when it met a character that it could not take: between tokens, what
// was expected next; inside a token, which part of it was being read.
enum class jsonPlace {
  value,              // the beginning of a value
  memberName,         // the beginning of a member's name
  afterName,          // the colon after a member's name
  afterMember,        // a comma or the end of the object after a member
  afterElement,       // a comma or the end of the list after an element
  afterTopLevel,      // nothing but white space after the value
  inString,           // a character of a string
  inEscape,           // the letter after a backslash in a string
  inUnicodeEscape,    // a hexadecimal digit of a \u escape
  inNumber,           // a digit after a minus sign
  afterDecimalPoint,  // a digit after a number's decimal point
  inExponent,         // a sign or digit of a number's exponent
  inLiteral,          // the next letter of true, false or null
};

// What the scanner knows when it stops on malformed input.
struct jsonFault {
  jsonPlace where = jsonPlace::value;
  std::string character;     // the original bytes of that character; empty at the end of the input
  std::string_view literal;  // inLiteral: the literal being read ("true", "false" or "null")
  std::size_t matched = 0;   // inLiteral: how many of its letters were read
};

// Returns "unexpected end of JSON input" for input cut short, else "invalid character 'c' " and
// where it was met ("looking for beginning of value", "after top-level value", "after object
// key", "in string literal", "in literal true (expecting 'r')" ...).
[[nodiscard]] std::string syntaxErrorText(const jsonFault& fault);

}  // namespace kelvaro
