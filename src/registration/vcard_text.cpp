/*
 * Renders a decoded JSON value as the report prints it, recursing through nested arrays and
 * objects. A string prints as its bytes. An array prints as its elements joined by one blank
 * inside brackets. An object prints as "(object " around its compact JSON. Other kinds print as a
 * marker naming the kind. Numbers in both forms go through numberText, so they print as a double
 * would.
 */
#include "registration/vcard_text.h"

#include <fmt/format.h>

namespace {

std::string numberText(const nlohmann::json& value) {
  return fmt::format("{}", value.get<double>());
}

// Compact JSON, numbers written the way the markers write them.
std::string jsonText(const nlohmann::json& value) {
  if (value.is_number()) return numberText(value);
  if (value.is_array()) {
    std::string text = "[";
    for (const auto& element : value) {
      // The text starts as the one-byte "[", and each element adds at least one byte, so a longer
      // text means an element was already written and a comma is due.
      if (text.size() > 1) text += ',';
      text += jsonText(element);
    }
    return text + "]";
  }
  if (value.is_object()) {
    std::string text = "{";
    // nlohmann::json's default object type keeps its members in a std::map, so they come out in
    // name order.
    for (const auto& [name, member] : value.items()) {
      if (text.size() > 1) text += ',';
      text += nlohmann::json(name).dump() + ":" + jsonText(member);
    }
    return text + "}";
  }
  return value.dump();
}

}  // namespace

std::string vcardText(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      return value.get_ref<const std::string&>();
    case nlohmann::json::value_t::array: {
      std::string text = "[";
      for (const auto& element : value) {
        if (text.size() > 1) text += ' ';
        text += vcardText(element);
      }
      return text + "]";
    }
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "(bool true)" : "(bool false)";
    case nlohmann::json::value_t::null:
      return "(null)";
    case nlohmann::json::value_t::object:
      return "(object " + jsonText(value) + ")";
    // Integers and floats reach the default case and get the number marker. Any remaining kind is
    // shown as its dump in parentheses.
    default:
      if (value.is_number()) return "(number " + numberText(value) + ")";
      return "(" + value.dump() + ")";
  }
}
