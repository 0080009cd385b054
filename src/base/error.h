// The one error value of the program, and the result type that every fallible operation returns.
#pragma once

#include <expected>
#include <string>
#include <string_view>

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
