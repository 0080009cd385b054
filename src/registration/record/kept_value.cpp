#include "registration/record/kept_value.h"

nlohmann::json keptValue::value() const {
  try {
    return nlohmann::json::parse(Text);
  } catch (const nlohmann::json::exception&) {
    return nullptr;
  }
}

void appendJsonText(std::string& out, std::string text) {
  // Strings reach here repaired already; a stray invalid byte would still become U+FFFD.
  out += nlohmann::json(std::move(text))
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void appendJsonNumber(std::string& out, double number) { out += nlohmann::json(number).dump(); }
