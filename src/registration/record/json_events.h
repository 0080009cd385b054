// Reading of a JSON body as a series of events to a handler, by the JSON grammar over the tokens of
// json_tokens.h. A number reaches the handler as written, whatever its size, so that only a place
// that takes a number judges it; nothing is ever built. Before each token that may be a string it
// tells the handler whether a member's name comes next (nextIsKey), so that a string's text can be
// taken while it is read.
//
// The handler has: nextIsKey(bool), and, each returning false to stop the reading: null(),
// boolean(bool), number(std::string_view written), string(), startObject(), startArray(), key()
// (a member's name), endObject(), endArray().
#pragma once

#include <optional>
#include <vector>

#include "registration/record/json_errors.h"
#include "registration/record/json_input.h"
#include "registration/record/json_tokens.h"

namespace kelvaro {

template <typename Handler>
class jsonEvents {
 public:
  jsonEvents(jsonInput& input, Handler& handler) : tokens(input), to(handler) {}

  // Reads exactly one value with optional white space around it. Returns false when the handler
  // stops the reading or the input is malformed (fault() then says where). The lists and objects
  // that are open are held in a stack, not in calls: any depth reads the same.
  [[nodiscard]] bool read() {
    open.clear();
    stopped.reset();
    to.nextIsKey(false);
    next();
    flow step = flow::value;
    while (step == flow::value) {
      step = startValue();
      if (step == flow::complete) step = completeValue();
    }
    return step == flow::done;
  }

  // Where malformed input stopped the reading; nothing when it did not.
  [[nodiscard]] const std::optional<jsonFault>& fault() const { return stopped; }

 private:
  // Where the reading goes after a step: the token read last begins a value, a value is
  // complete, the reading is over with true (done) or false (stop).
  enum class flow { value, complete, done, stop };

  static flow endWith(bool result) { return result ? flow::done : flow::stop; }
  static flow goOnIf(bool going, flow next) { return going ? next : flow::stop; }

  jsonToken next() { return last = tokens.scan(); }

  // Malformed input: the token read last does not fit where a token of that place was expected.
  bool fail(jsonPlace expected) {
    stopped = tokens.fault(last, expected);
    return false;
  }

  // The steps of read below are one loop cut into parts to be read: they are forced inline, as the
  // loop was, rather than called for every token of the body.

  // The value that the token read last begins: an object or a list is opened, any other value
  // is complete at once.
  [[gnu::always_inline]] flow startValue() {
    switch (last) {
      case jsonToken::beginObject:
        return startObject();
      case jsonToken::beginArray:
        return startArray();
      case jsonToken::number:
        return goOnIf(to.number(tokens.written()), flow::complete);
      case jsonToken::string:
        return goOnIf(to.string(), flow::complete);
      case jsonToken::trueLiteral:
      case jsonToken::falseLiteral:
        return goOnIf(to.boolean(last == jsonToken::trueLiteral), flow::complete);
      case jsonToken::nullLiteral:
        return goOnIf(to.null(), flow::complete);
      default:
        return endWith(fail(jsonPlace::value));
    }
  }

  // An object: complete when empty, else open, with the name of its first member read.
  [[gnu::always_inline]] flow startObject() {
    if (!to.startObject()) return flow::stop;
    to.nextIsKey(true);
    if (next() == jsonToken::endObject) return goOnIf(to.endObject(), flow::complete);
    if (!memberName()) return flow::stop;
    open.push_back(false);
    to.nextIsKey(false);
    next();
    return flow::value;
  }

  // A list: complete when empty, else open, with the first token of its first element read.
  [[gnu::always_inline]] flow startArray() {
    if (!to.startArray()) return flow::stop;
    to.nextIsKey(false);
    if (next() == jsonToken::endArray) return goOnIf(to.endArray(), flow::complete);
    open.push_back(true);
    return flow::value;
  }

  // A value is complete: closes the lists and objects that it completes, then goes on to the
  // next value, or to the end of the input.
  [[gnu::always_inline]] flow completeValue() {
    while (!open.empty()) {
      const bool list = open.back();
      if (next() == jsonToken::valueSeparator) return nextElement(list);
      if (last != (list ? jsonToken::endArray : jsonToken::endObject)) {
        return endWith(fail(list ? jsonPlace::afterElement : jsonPlace::afterMember));
      }
      if (!(list ? to.endArray() : to.endObject())) return flow::stop;
      open.pop_back();
    }
    return endWith(next() == jsonToken::end || fail(jsonPlace::afterTopLevel));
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
    if (last != jsonToken::string) return fail(jsonPlace::memberName);
    if (!to.key()) return false;
    if (next() != jsonToken::nameSeparator) return fail(jsonPlace::afterName);
    return true;
  }

  jsonTokens tokens;
  Handler& to;
  jsonToken last = jsonToken::end;
  std::vector<bool> open;  // the open lists (true) and objects (false), innermost last
  std::optional<jsonFault> stopped;
};

}  // namespace kelvaro
