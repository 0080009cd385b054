/*
 * Reads and writes the compact JSON text that kept values hold. valueLength finds where the first
 * value of a comma-joined text ends by counting bracket depth and passing over strings, so
 * keptIterator and keptList step through elements without building them. value() builds a value
 * with nlohmann::json, and appendJsonEscaped writes string bytes in their escaped form.
 */
#include "registration/record/kept_value.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace kelvaro {

namespace {

// The length of the one compact JSON value that text begins with.
std::size_t valueLength(std::string_view text) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // A backslash skips the byte after it, so an escaped quote does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
        // A string at depth zero is a whole value: in "\"ab\",1" the closing quote at 3 gives 4.
        if (depth == 0) return i + 1;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        ++depth;
        break;
      case ']':
      case '}':
        if (--depth == 0) return i + 1;
        break;
      case ',':
        // A scalar ends before its comma: "12,[3]" gives 2.
        if (depth == 0) return i;
        break;
      default:
        break;
    }
  }
  // The last element runs to the end of the joined text.
  return text.size();
}

}  // namespace

nlohmann::json keptValue::value() const {
  using json = nlohmann::json;
  // Integers are kept as written and read back as floats, as every JSON number is decoded.
  const json::parser_callback_t asFloat = [](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::value && parsed.is_number_integer()) {
      parsed = parsed.get<double>();
    }
    return true;
  };
  try {
    // The callback returns true for every event, so nothing is dropped; any parse exception gives
    // null.
    return json::parse(Text, asFloat);
  } catch (const json::exception&) {
    return nullptr;
  }
}

std::optional<keptElements> listElements(std::string_view json) {
  if (json.size() < 2 || json.front() != '[') return std::nullopt;
  // The text less its first and last byte: "[1,2]" gives "1,2".
  return keptElements{json.substr(1, json.size() - 2)};
}

std::string_view keptIterator::text() const { return rest.substr(0, valueLength(rest)); }

keptIterator& keptIterator::operator++() {
  rest.remove_prefix(valueLength(rest));
  // The iterator reaches end() when rest is empty, as equality compares only the sizes left.
  if (!rest.empty()) rest.remove_prefix(1);  // the comma
  return *this;
}

keptValue keptList::operator[](std::size_t index) const {
  auto at = begin();
  for (; index > 0 && at != end(); --index) ++at;
  // The walk is linear from the first element; an index past the last gives an empty value.
  return at == end() ? keptValue{} : *at;
}

void appendJsonEscaped(std::string& out, std::string_view bytes) {
  // Pairs of a byte and the letter written after its backslash.
  static constexpr std::string_view shortEscapes = "\bb\tt\nn\ff\rr\"\"\\\\";
  std::size_t plain = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.append(bytes.substr(plain, i - plain));
    plain = i + 1;
    const auto escape = shortEscapes.find(static_cast<char>(byte));
    if (escape != std::string_view::npos && escape % 2 == 0) {
      out += '\\';
      out += shortEscapes[escape + 1];
    } else {
      fmt::format_to(std::back_inserter(out), "\\u{:04x}", byte);
    }
  }
  out.append(bytes.substr(plain));
}

}  // namespace kelvaro
