// The one error value of the program, and the result type that every fallible operation returns.
//
// Shapes, by what a function does:
// - an operation that yields a value returns Result<T>; one that only acts returns Result<void>;
// - a pure validator, which looks at a value and acts on nothing, returns
// std::optional<std::string>
//   with the reason a value is refused, or nothing when it is accepted;
// - network I/O that a caller must tell apart by kind (a time limit that ran out, say) returns an
//   Error inside the I/O layer's own record that carries the flag beside it; nothing else does.
// An error's text is a phrase that begins in lower case; a step that wraps a cause adds its own
// words, ": " and the cause's text, for example "can't resolve 'web.shop.test': dns: short read".
#pragma once

#include <cstring>
#include <expected>
#include <new>
#include <string>
#include <string_view>

#include "base/ascii_text.h"

namespace kelvaro {

struct Error {
  std::string text;
};

template <typename T>
using Result = std::expected<T, Error>;

// Returns an error whose text is the context, ": " and the cause's text.
[[nodiscard]] inline Error wrap(std::string_view context, const Error& cause) {
  std::string text(context);
  text += ": ";
  text += cause.text;
  return {std::move(text)};
}

// Shorthand for returning a failure from a function that returns Result.
[[nodiscard]] inline std::unexpected<Error> fail(std::string text) {
  return std::unexpected(Error{std::move(text)});
}

[[nodiscard]] inline std::unexpected<Error> fail(std::string_view context, const Error& cause) {
  return std::unexpected(wrap(context, cause));
}

// Runs one step of a stage; running out of memory inside it fails the step with "out of memory",
// which the stage then wraps in its own words.
template <typename Step>
auto guarded(Step step) -> decltype(step()) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

// Returns the text of an errno value as a phrase: "connection refused".
[[nodiscard]] inline std::string errnoText(int errnum) {
  char buffer[256] = {};
  // The GNU strerror_r returns the text, in the buffer or in static storage.
  return lowerFirst(strerror_r(errnum, buffer, sizeof buffer));
}

}  // namespace kelvaro
