// Reading of a JSON body as a series of events to a handler of nlohmann/json's SAX interface,
// with the library's lexer and its messages. Unlike the library's own driver, it does not refuse a
// number beyond the range of a double wherever it stands: such a number reaches number_float as
// an infinity with its text as written, so that only a place that takes a number judges it. Before
// each token that may be a string it tells the handler whether a member's name comes next
// (nextIsKey), so that a string's text can be taken while it is read.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "registration/record/json_input.h"

namespace kelvaro {

template <typename Handler>
class jsonEvents {
 public:
  jsonEvents(jsonInput& input, Handler& handler)
      : lexer(nlohmann::detail::input_adapter(input.begin(), jsonInput::end()), false),
        to(handler) {}

  // Reads exactly one value with optional white space around it. Returns false when the handler
  // stops the reading or the input is malformed (after calling parse_error with the lexer's
  // position, the text of the token and a parse error whose message is the library's own).
  [[nodiscard]] bool read() {
    std::vector<bool> open;  // the open lists (true) and objects (false), innermost last
    to.nextIsKey(false);
    next();
    while (true) {
      switch (last) {
        case token::begin_object:
          if (!to.start_object(static_cast<std::size_t>(-1))) return false;
          to.nextIsKey(true);
          if (next() == token::end_object) {
            if (!to.end_object()) return false;
            break;
          }
          if (!memberName()) return false;
          open.push_back(false);
          to.nextIsKey(false);
          next();
          continue;
        case token::begin_array:
          if (!to.start_array(static_cast<std::size_t>(-1))) return false;
          to.nextIsKey(false);
          if (next() == token::end_array) {
            if (!to.end_array()) return false;
            break;
          }
          open.push_back(true);
          continue;
        case token::value_float:
          if (!to.number_float(lexer.get_number_float(), lexer.get_string())) return false;
          break;
        case token::value_integer:
          if (!to.number_integer(lexer.get_number_integer())) return false;
          break;
        case token::value_unsigned:
          if (!to.number_unsigned(lexer.get_number_unsigned())) return false;
          break;
        case token::value_string:
          if (!to.string(lexer.get_string())) return false;
          break;
        case token::literal_true:
        case token::literal_false:
          if (!to.boolean(last == token::literal_true)) return false;
          break;
        case token::literal_null:
          if (!to.null()) return false;
          break;
        case token::parse_error:
          return fail(token::uninitialized, "value");
        default:
          return fail(token::literal_or_value, "value");
      }
      // A value is complete: close the lists and objects it completes, then go on to the next
      // value, or end.
      bool another = false;
      while (!another) {
        if (open.empty()) {
          return next() == token::end_of_input || fail(token::end_of_input, "value");
        }
        const bool list = open.back();
        if (next() == token::value_separator) {
          to.nextIsKey(!list);
          next();
          if (!list && !memberName()) return false;
          to.nextIsKey(false);
          if (!list) next();
          another = true;
        } else if (last != (list ? token::end_array : token::end_object)) {
          return list ? fail(token::end_array, "array") : fail(token::end_object, "object");
        } else {
          if (!(list ? to.end_array() : to.end_object())) return false;
          open.pop_back();
        }
      }
    }
  }

 private:
  using adapter = decltype(nlohmann::detail::input_adapter(std::declval<jsonInput::iterator>(),
                                                           std::declval<jsonInput::iterator>()));
  using lexerType = nlohmann::detail::lexer<nlohmann::json, adapter>;
  using token = typename lexerType::token_type;

  token next() { return last = lexer.scan(); }

  // The name of a member and the colon after it.
  bool memberName() {
    if (last != token::value_string) return fail(token::value_string, "object key");
    if (!to.key(lexer.get_string())) return false;
    if (next() != token::name_separator) return fail(token::name_separator, "object separator");
    return true;
  }

  bool fail(token expected, const std::string& context) {
    std::string message = "syntax error while parsing " + context + " - ";
    if (last == token::parse_error) {
      message += std::string(lexer.get_error_message()) + "; last read: '" +
                 lexer.get_token_string() + "'";
    } else {
      message += std::string("unexpected ") + lexerType::token_type_name(last);
    }
    if (expected != token::uninitialized) {
      message += std::string("; expected ") + lexerType::token_type_name(expected);
    }
    return to.parse_error(
        lexer.get_position(), lexer.get_token_string(),
        nlohmann::detail::parse_error::create(101, lexer.get_position(), message, nullptr));
  }

  lexerType lexer;
  Handler& to;
  token last = token::uninitialized;
};

}  // namespace kelvaro
