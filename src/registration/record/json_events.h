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
  // position, the text of the token and a parse error whose message is the library's own). The
  // lists and objects that are open are held in a stack, not in calls: any depth reads the same.
  [[nodiscard]] bool read() {
    open.clear();
    to.nextIsKey(false);
    next();
    flow step = flow::value;
    while (step == flow::value) {
      step = startValue();
      if (step == flow::complete) step = completeValue();
    }
    return step == flow::done;
  }

 private:
  using adapter = decltype(nlohmann::detail::input_adapter(std::declval<jsonInput::iterator>(),
                                                           std::declval<jsonInput::iterator>()));
  using lexerType = nlohmann::detail::lexer<nlohmann::json, adapter>;
  using token = typename lexerType::token_type;

  // Where the reading goes after a step: the token read last begins a value, a value is
  // complete, the reading is over with true (done) or false (stop).
  enum class flow { value, complete, done, stop };

  static flow endWith(bool result) { return result ? flow::done : flow::stop; }
  static flow goOnIf(bool going, flow next) { return going ? next : flow::stop; }

  token next() { return last = lexer.scan(); }

  // The steps of read below are one loop cut into parts to be read: they are forced inline, as the
  // loop was, rather than called for every token of the body.

  // The value that the token read last begins: an object or a list is opened, any other value
  // is complete at once.
  [[gnu::always_inline]] flow startValue() {
    switch (last) {
      case token::begin_object:
        return startObject();
      case token::begin_array:
        return startArray();
      case token::value_float:
        return goOnIf(to.number_float(lexer.get_number_float(), lexer.get_string()),
                      flow::complete);
      case token::value_integer:
        return goOnIf(to.number_integer(lexer.get_number_integer()), flow::complete);
      case token::value_unsigned:
        return goOnIf(to.number_unsigned(lexer.get_number_unsigned()), flow::complete);
      case token::value_string:
        return goOnIf(to.string(lexer.get_string()), flow::complete);
      case token::literal_true:
      case token::literal_false:
        return goOnIf(to.boolean(last == token::literal_true), flow::complete);
      case token::literal_null:
        return goOnIf(to.null(), flow::complete);
      case token::parse_error:
        return endWith(fail(token::uninitialized, "value"));
      default:
        return endWith(fail(token::literal_or_value, "value"));
    }
  }

  // An object: complete when empty, else open, with the name of its first member read.
  [[gnu::always_inline]] flow startObject() {
    if (!to.start_object(static_cast<std::size_t>(-1))) return flow::stop;
    to.nextIsKey(true);
    if (next() == token::end_object) return goOnIf(to.end_object(), flow::complete);
    if (!memberName()) return flow::stop;
    open.push_back(false);
    to.nextIsKey(false);
    next();
    return flow::value;
  }

  // A list: complete when empty, else open, with the first token of its first element read.
  [[gnu::always_inline]] flow startArray() {
    if (!to.start_array(static_cast<std::size_t>(-1))) return flow::stop;
    to.nextIsKey(false);
    if (next() == token::end_array) return goOnIf(to.end_array(), flow::complete);
    open.push_back(true);
    return flow::value;
  }

  // A value is complete: closes the lists and objects that it completes, then goes on to the
  // next value, or to the end of the input.
  [[gnu::always_inline]] flow completeValue() {
    while (!open.empty()) {
      const bool list = open.back();
      if (next() == token::value_separator) return nextElement(list);
      if (last != (list ? token::end_array : token::end_object)) {
        return endWith(list ? fail(token::end_array, "array") : fail(token::end_object, "object"));
      }
      if (!(list ? to.end_array() : to.end_object())) return flow::stop;
      open.pop_back();
    }
    return endWith(next() == token::end_of_input || fail(token::end_of_input, "value"));
  }

  // After a comma: the first token of a list's next element, or an object's next member name.
  [[gnu::always_inline]] flow nextElement(bool list) {
    to.nextIsKey(!list);
    next();
    if (!list && !memberName()) return flow::stop;
    to.nextIsKey(false);
    if (!list) next();
    return flow::value;
  }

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
  std::vector<bool> open;  // the open lists (true) and objects (false), innermost last
};

}  // namespace kelvaro
