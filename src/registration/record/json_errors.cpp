/*
 * Turns the place where the JSON scanner stopped into a message. An empty character means the
 * input ran out; otherwise the message gives the quoted character and then a phrase for that
 * place.
 */
#include "registration/record/json_errors.h"

#include "base/quote.h"

namespace kelvaro {

namespace {

std::string placeText(const jsonFault& fault) {
  switch (fault.where) {
    case jsonPlace::value:
      return "looking for beginning of value";
    case jsonPlace::memberName:
      return "looking for beginning of object key string";
    case jsonPlace::afterName:
      return "after object key";
    case jsonPlace::afterMember:
      return "after object key:value pair";
    case jsonPlace::afterElement:
      return "after array element";
    case jsonPlace::afterTopLevel:
      return "after top-level value";
    case jsonPlace::inString:
      return "in string literal";
    case jsonPlace::inEscape:
      return "in string escape code";
    case jsonPlace::inUnicodeEscape:
      return "in \\u hexadecimal character escape";
    case jsonPlace::inNumber:
      return "in numeric literal";
    case jsonPlace::afterDecimalPoint:
      return "after decimal point in numeric literal";
    case jsonPlace::inExponent:
      return "in exponent of numeric literal";
    case jsonPlace::inLiteral:
      // With literal "true" and matched 1, the letter at index 1 is expected, giving "in literal
      // true (expecting 'r')".
      return "in literal " + std::string(fault.literal) + " (expecting " +
             quotedChar(fault.literal.substr(fault.matched, 1)) + ")";
  }
  // Reached only for a jsonPlace value outside the listed cases, which gives an empty place text.
  return {};
}

}  // namespace

std::string syntaxErrorText(const jsonFault& fault) {
  // An empty character marks the end of the input, so no place is reported then.
  if (fault.character.empty()) return "unexpected end of JSON input";
  return "invalid character " + quotedChar(fault.character) + " " + placeText(fault);
}

}  // namespace kelvaro
