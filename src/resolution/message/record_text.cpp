/*
 * Turns records into one-line text: recordText joins owner, TTL, class, type and rdataText with
 * tabs. rdataText prints HTTPS and SVCB records through serviceBindingText, which hands the raw
 * parameter bytes to svcParamsText. Every other record prints field by field with ldns's text for
 * each field. Names go through nameText instead, and a field ldns cannot print uses the generic
 * "\# length hex" form.
 */
#include "resolution/message/record_text.h"

#include <fmt/format.h>

#include <span>

#include "resolution/message/escaped_text.h"
#include "resolution/message/svcb_params.h"

namespace kelvaro {

namespace {

std::span<const std::uint8_t> bytesOf(const ldns_rdf& field) {
  return {ldns_rdf_data(&field), ldns_rdf_size(&field)};
}

// The generic form of data that has no other text: "\#", its length and its bytes in hex.
std::string genericText(std::span<const std::uint8_t> data) {
  std::string out = fmt::format("\\# {}", data.size());
  if (!data.empty()) out += ' ' + hexText(data);
  return out;
}

std::string fieldText(const ldns_rdf& field) {
  // Names use nameText, so they escape the same way as owner and question names.
  if (ldns_rdf_get_type(&field) == LDNS_RDF_TYPE_DNAME) return nameText(field);
  const ldnsText text(ldns_rdf2str(&field));
  // When ldns gives no text for the field, its raw bytes print in generic form; bytes 01 02 give
  // "\# 2 0102".
  if (!text) return genericText(bytesOf(field));
  return text.get();
}

std::string serviceBindingText(const ldns_rr& record) {
  const ldns_rdf* priority = ldns_rr_rdf(&record, 0);
  const ldns_rdf* target = ldns_rr_rdf(&record, 1);
  std::string out = fmt::format("{} {}", ldns_rdf2native_int16(priority), nameText(*target));
  // The third field, when present, holds the whole parameter list as raw bytes.
  if (ldns_rr_rd_count(&record) > 2) out += svcParamsText(bytesOf(*ldns_rr_rdf(&record, 2)));
  return out;
}

}  // namespace

std::string typeText(ldns_rr_type type) {
  const ldnsText text(ldns_rr_type2str(type));
  // A null text from ldns falls back to the number, so type 65280 would print as "TYPE65280".
  return text ? std::string(text.get()) : fmt::format("TYPE{}", static_cast<unsigned>(type));
}

std::string classText(ldns_rr_class rrClass) {
  const ldnsText text(ldns_rr_class2str(rrClass));
  return text ? std::string(text.get()) : fmt::format("CLASS{}", static_cast<unsigned>(rrClass));
}

std::string rdataText(const ldns_rr& record) {
  const auto type = ldns_rr_get_type(&record);
  const auto count = ldns_rr_rd_count(&record);
  if (count == 0) return genericText({});
  // The service-binding form is used only when the first field is exactly the two bytes that
  // ldns_rdf2native_int16 reads. Any other shape falls back to the field-by-field form.
  if ((type == LDNS_RR_TYPE_HTTPS || type == LDNS_RR_TYPE_SVCB) && count >= 2 &&
      ldns_rdf_size(ldns_rr_rdf(&record, 0)) == 2) {
    return serviceBindingText(record);
  }
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += ' ';
    out += fieldText(*ldns_rr_rdf(&record, i));
  }
  return out;
}

std::string recordText(const ldns_rr& record) {
  const ldns_rdf* owner = ldns_rr_owner(&record);
  return fmt::format("{}\t{}\t{}\t{}\t{}", owner ? nameText(*owner) : ".", ldns_rr_ttl(&record),
                     classText(ldns_rr_get_class(&record)), typeText(ldns_rr_get_type(&record)),
                     rdataText(record));
}

}  // namespace kelvaro
