// Values kept from a response body as compact JSON text: the written form takes far less memory
// than the built one, and a value is turned into a JSON value only when it is read.
#pragma once

#include <cstddef>
#include <iterator>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaro {

// One kept value: text, number (a 64-bit float), truth value, null, list or object. Text holds
// its compact JSON text with valid UTF-8 strings; numbers are written as they came (integers in
// decimal), so that a kept number takes no more room than in the body.
struct keptValue {
  std::string Text;

  // The value built from the text, every number a float; the members of an object are in name
  // order, the last of the same name kept. Null for a text that holds a number beyond the range
  // of a double (kept as written), or that is no JSON, which the writers below never make.
  [[nodiscard]] nlohmann::json value() const;

  // Two kept values are equal when their texts are.
  bool operator==(const keptValue&) const = default;
};

// Reads the elements of kept values joined by commas, in order, from a text it does not own.
struct keptIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = keptValue;
  using difference_type = std::ptrdiff_t;
  using pointer = const keptValue*;
  using reference = keptValue;

  std::string_view rest;  // the joined text from this element on

  // The element's compact JSON text.
  [[nodiscard]] std::string_view text() const;
  keptValue operator*() const { return {std::string(text())}; }
  keptIterator& operator++();
  bool operator==(const keptIterator& other) const { return rest.size() == other.rest.size(); }
};

// The elements of a list whose compact JSON text is viewed, read without building the list.
struct keptElements {
  std::string_view Joined;  // the text inside the brackets
  [[nodiscard]] keptIterator begin() const { return {Joined}; }
  [[nodiscard]] keptIterator end() const { return {Joined.substr(Joined.size())}; }
};

// The elements of the value of that compact JSON text; nothing when it is no list.
[[nodiscard]] std::optional<keptElements> listElements(std::string_view json);

// A list of kept values: their texts joined by commas, without brackets, and their number.
struct keptList {
  std::string Text;
  std::size_t Count = 0;

  [[nodiscard]] std::size_t size() const { return Count; }
  [[nodiscard]] keptIterator begin() const { return keptElements{Text}.begin(); }
  [[nodiscard]] keptIterator end() const { return keptElements{Text}.end(); }
  // The element at that position, read from the start; an empty value past the end.
  [[nodiscard]] keptValue operator[](std::size_t index) const;

  bool operator==(const keptList&) const = default;
};

// Appends a text's bytes (valid UTF-8) as they stand inside the JSON form of the text (quote,
// backslash and control characters escaped, everything else as it is) to a kept value's text. A
// text may be appended in pieces.
void appendJsonEscaped(std::string& out, std::string_view bytes);

}  // namespace kelvaro
