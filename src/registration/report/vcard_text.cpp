#include "registration/report/vcard_text.h"

#include <fmt/format.h>

#include <string_view>
#include <vector>

namespace kelvaro {

namespace {

using json = nlohmann::json;

std::string numberText(const json& value) { return fmt::format("{}", value.get<double>()); }

// A list or object being written, with its next element. Values nest as deep as decoding allows,
// so they are walked with this explicit stack rather than by recursion.
struct openValue {
  const json* value;
  json::const_iterator next;
  bool asJson;             // elements are written as compact JSON (inside an object's marker)
  std::string_view close;  // written after the last element
};

// A scalar as the marker of its kind, or as JSON with numbers the way the markers write them.
std::string scalarText(const json& value, bool asJson) {
  if (value.is_number()) return asJson ? numberText(value) : "(number " + numberText(value) + ")";
  if (asJson) return value.dump();
  switch (value.type()) {
    case json::value_t::string:
      return value.get_ref<const std::string&>();
    case json::value_t::boolean:
      return value.get<bool>() ? "(bool true)" : "(bool false)";
    case json::value_t::null:
      return "(null)";
    default:
      return "(" + value.dump() + ")";
  }
}

// Writes a scalar whole, or the start of a list or object and opens it.
void begin(const json& value, bool asJson, std::string& text, std::vector<openValue>& open) {
  if (value.is_array()) {
    text += '[';
    open.push_back({&value, value.begin(), asJson, "]"});
  } else if (value.is_object()) {
    text += asJson ? "{" : "(object {";
    open.push_back({&value, value.begin(), true, asJson ? "}" : "})"});
  } else {
    text += scalarText(value, asJson);
  }
}

}  // namespace

std::string vcardText(const json& value) {
  std::string text;
  std::vector<openValue> open;
  begin(value, false, text, open);
  while (!open.empty()) {
    openValue& top = open.back();
    if (top.next == top.value->end()) {
      text += top.close;
      open.pop_back();
      continue;
    }
    if (top.next != top.value->begin()) text += top.asJson ? ',' : ' ';
    const auto element = top.next++;
    if (top.value->is_object()) text += json(element.key()).dump() + ":";
    begin(*element, top.asJson, text, open);
  }
  return text;
}

}  // namespace kelvaro
