#include "registration/record/json_errors.h"

#include <array>
#include <nlohmann/json.hpp>

#include "base/quote.h"

namespace kelvaro {

// The mapping below reads the wording of nlohmann/json 3.11.2 (Debian 12's nlohmann-json3-dev):
// its exception texts ("while parsing value - ...", "invalid literal", "last read: ...") are not
// a stable interface. DecodeWhois.RefusesBodiesThatDoNotFitTheRecord and
// DecodeWhois.PieceSizesDoNotChangeTheResult hold a message for every branch; another version
// must pass them before this line is changed.
static_assert(NLOHMANN_JSON_VERSION_MAJOR == 3 && NLOHMANN_JSON_VERSION_MINOR == 11 &&
                  NLOHMANN_JSON_VERSION_PATCH == 2,
              "recheck the JSON error messages against this nlohmann/json version");

namespace {

std::string_view between(std::string_view text, std::string_view open, std::string_view close) {
  const auto start = text.find(open);
  if (start == std::string_view::npos) return {};
  const auto rest = text.substr(start + open.size());
  return rest.substr(0, rest.find(close));
}

// Where the reader stood between two tokens, from its context word.
std::string_view placeBetweenTokens(std::string_view context, std::string_view detail) {
  if (detail.ends_with("; expected end of input")) return "after top-level value";
  if (context == "object key") return "looking for beginning of object key string";
  if (context == "object separator") return "after object key";
  if (context == "object") return "after object key:value pair";
  if (context == "array") return "after array element";
  return "looking for beginning of value";
}

// The first character of a well-formed token that came where it does not fit.
std::string firstCharacterOf(std::string_view tokenName, std::string_view lastToken) {
  if (tokenName.size() == 3 && tokenName.front() == '\'')
    return std::string(tokenName.substr(1, 1));
  if (tokenName == "string literal") return "\"";
  if (tokenName == "number literal" && !lastToken.empty())
    return std::string(lastToken.substr(0, 1));
  if (tokenName == "true literal") return "t";
  if (tokenName == "false literal") return "f";
  if (tokenName == "null literal") return "n";
  return std::string(tokenName);
}

// "in literal true (expecting 'r')" when the bytes before the character begin a literal.
std::string insideLiteral(std::string_view before) {
  static constexpr std::array<std::string_view, 3> literals = {"true", "false", "null"};
  for (const auto literal : literals) {
    for (std::size_t read = literal.size() - 1; read > 0; --read) {
      if (before.ends_with(literal.substr(0, read))) {
        return "in literal " + std::string(literal) + " (expecting " +
               quotedChar(literal.substr(read, 1)) + ")";
      }
    }
  }
  return {};
}

std::string insideToken(std::string_view lexerMessage, std::string_view before) {
  if (lexerMessage.starts_with("invalid string:")) {
    if (lexerMessage.find("after backslash") != std::string_view::npos)
      return "in string escape code";
    if (lexerMessage.find("hex digits") != std::string_view::npos) {
      return "in \\u hexadecimal character escape";
    }
    return "in string literal";
  }
  if (lexerMessage.starts_with("invalid number;")) {
    if (lexerMessage.find("after '.'") != std::string_view::npos) {
      return "after decimal point in numeric literal";
    }
    if (lexerMessage.find("exponent") != std::string_view::npos) {
      return "in exponent of numeric literal";
    }
    return "in numeric literal";
  }
  if (lexerMessage == "invalid literal") return insideLiteral(before);
  return {};
}

}  // namespace

std::string syntaxErrorText(const jsonFault& fault) {
  if (fault.atEnd) return "unexpected end of JSON input";
  const auto message = fault.readerMessage;
  const auto context = between(message, "while parsing ", " - ");
  const auto dash = message.find(" - ");
  const auto detail = dash == std::string_view::npos ? message : message.substr(dash + 3);
  if (detail.starts_with("unexpected ")) {
    const auto tokenName = between(detail, "unexpected ", "; expected");
    if (tokenName == "end of input") return "unexpected end of JSON input";
    return "invalid character " + quotedChar(firstCharacterOf(tokenName, fault.lastToken)) + " " +
           std::string(placeBetweenTokens(context, detail));
  }
  const auto lexerMessage = detail.substr(0, detail.find("; last read: "));
  auto where = insideToken(lexerMessage, fault.before);
  if (where.empty()) where = placeBetweenTokens(context, detail);
  return "invalid character " + quotedChar(fault.character) + " " + where;
}

}  // namespace kelvaro
