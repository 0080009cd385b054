// A value kept from a response body as compact JSON text: the written form takes far less memory
// than the built one, and is turned into a JSON value only when it is read.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

// One kept value: text, number (a 64-bit float), truth value, null, list or object. Text holds
// its compact JSON text with valid UTF-8 strings and every number written as a float.
struct keptValue {
  std::string Text;

  // The value built from the text; the members of an object are in name order, the last of the
  // same name kept. Null for a text that is no JSON, which the writers below never make.
  [[nodiscard]] nlohmann::json value() const;

  // Two kept values are equal when their texts are.
  bool operator==(const keptValue&) const = default;
};

// Append the JSON form of a text (valid UTF-8), or of a number as a float, to a kept value's text.
void appendJsonText(std::string& out, std::string text);
void appendJsonNumber(std::string& out, double number);
