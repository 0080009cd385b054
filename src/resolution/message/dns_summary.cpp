/*
 * Reduces a DNS message to its QR and Z flags and the A and AAAA text of each answer, by rendering
 * it with messageJson and reading that JSON back. A member is looked up by its exact name first
 * and then without regard to letter case. A missing or null member reads as false or empty text,
 * while a member of the wrong JSON type fails with a "cannot read" error. returnSingularIP then
 * picks the first answer with text for the requested family.
 */
#include "resolution/message/dns_summary.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string_view>

#include "base/ascii_text.h"
#include "resolution/message/dns_json.h"

namespace kelvaro {

namespace {

using json = nlohmann::json;

// The member that fills the field `name`: the exact name first, else one that differs only in
// letter case. Null when there is none.
const json* member(const json& object, std::string_view name) {
  // An exact match wins over case variants; among these, the first in the object's iteration order
  // is used.
  if (const auto exact = object.find(std::string(name)); exact != object.end()) return &*exact;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (equalIgnoringCase(it.key(), name)) return &it.value();
  }
  return nullptr;
}

Error typeError(std::string_view field, const json& value, std::string_view wanted) {
  // e.g. a number in Response gives "cannot read number Response as a truth value".
  return {fmt::format("cannot read {} {} as {}", value.type_name(), field, wanted)};
}

Result<bool> truthField(const json& object, std::string_view name) {
  const json* value = member(object, name);
  if (value == nullptr || value->is_null()) return false;
  if (!value->is_boolean()) return std::unexpected(typeError(name, *value, "a truth value"));
  return value->get<bool>();
}

Result<std::string> textField(const json& object, std::string_view name) {
  const json* value = member(object, name);
  if (value == nullptr || value->is_null()) return std::string();
  if (!value->is_string()) return std::unexpected(typeError(name, *value, "a text"));
  return value->get<std::string>();
}

Result<dnsAnswer> answerEntry(const json& entry) {
  dnsAnswer answer;
  // A null entry becomes an answer with both texts empty, which returnSingularIP passes over.
  if (entry.is_null()) return answer;
  if (!entry.is_object()) return std::unexpected(typeError("Answer entry", entry, "an object"));
  auto a = textField(entry, "A");
  if (!a) return std::unexpected(a.error());
  auto aaaa = textField(entry, "AAAA");
  if (!aaaa) return std::unexpected(aaaa.error());
  answer.A = std::move(*a);
  answer.AAAA = std::move(*aaaa);
  return answer;
}

}  // namespace

Result<dnsResponse> summaryFromJson(const std::string& text) {
  json document;
  try {
    document = json::parse(text);
  } catch (const json::exception& e) {
    return fail(e.what());
  }
  if (!document.is_object()) return std::unexpected(typeError("message", document, "an object"));
  dnsResponse summary;
  auto response = truthField(document, "Response");
  if (!response) return std::unexpected(response.error());
  auto zero = truthField(document, "Zero");
  if (!zero) return std::unexpected(zero.error());
  summary.Response = *response;
  summary.Zero = *zero;
  const json* answers = member(document, "Answer");
  // A missing or null Answer, as messageJson writes for an empty section, gives a summary with no
  // answers.
  if (answers == nullptr || answers->is_null()) return summary;
  if (!answers->is_array()) return std::unexpected(typeError("Answer", *answers, "a list"));
  // One bad entry fails the whole summary; entries keep section order, so returnSingularIP's
  // "first" follows the answer section.
  for (const auto& entry : *answers) {
    auto answer = answerEntry(entry);
    if (!answer) return std::unexpected(answer.error());
    summary.Answer.push_back(std::move(*answer));
  }
  return summary;
}

Result<dnsResponse> summarizeResponse(const dnsMessage& message) {
  const auto text = messageJson(message);
  if (!text) return fail("can't marshal json", text.error());
  auto summary = summaryFromJson(*text);
  if (!summary) return fail("can't unmarshal json", summary.error());
  return summary;
}

std::string returnSingularIP(const dnsResponse& response, std::int64_t ipv) {
  for (const auto& answer : response.Answer) {
    if (ipv == 4 && !answer.A.empty()) return answer.A;
    if (ipv == 6 && !answer.AAAA.empty()) return answer.AAAA;
  }
  return "";
}

}  // namespace kelvaro
