/*
 * Renders a decoded DNS message as one JSON object whose members keep a fixed order, using
 * nlohmann's ordered_json. messageJson writes the header fields, then each section through
 * questionJson or sectionJson; sectionJson maps each record through recordJson. A and AAAA records
 * get address text from their single data field, and any other type gets presentation text as
 * Rdata. Any nlohmann exception raised while building or dumping the object becomes a failure.
 */
#include "resolution/message/dns_json.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <span>

#include "net/ip_address.h"
#include "resolution/message/escaped_text.h"
#include "resolution/message/record_text.h"

namespace kelvaro {

namespace {

using orderedJson = nlohmann::ordered_json;

// The data bytes of a record whose type has one fixed-size field, or nothing.
std::span<const std::uint8_t> firstField(const ldns_rr& record) {
  // A record without data fields yields an empty span, which the size checks in aText and
  // aaaaRecordText reject.
  if (ldns_rr_rd_count(&record) == 0) return {};
  const ldns_rdf* field = ldns_rr_rdf(&record, 0);
  return {ldns_rdf_data(field), ldns_rdf_size(field)};
}

std::string aText(const ldns_rr& record) {
  const auto data = firstField(record);
  // Only exactly one four-byte field gives an address; a malformed A record, e.g. one with three
  // data bytes, becomes empty text rather than a failure.
  if (ldns_rr_rd_count(&record) != 1 || data.size() != 4) return "";
  ipAddress address;
  std::copy(data.begin(), data.end(), address.bytes.begin());
  return ipText(address);
}

std::string aaaaRecordText(const ldns_rr& record) {
  const auto data = firstField(record);
  if (ldns_rr_rd_count(&record) != 1 || data.size() != 16) return "";
  std::array<std::uint8_t, 16> bytes{};
  std::copy(data.begin(), data.end(), bytes.begin());
  return aaaaText(bytes);
}

std::string ownerText(const ldns_rr& record) {
  const ldns_rdf* owner = ldns_rr_owner(&record);
  // A record without an owner name is shown as the root ".".
  return owner ? nameText(*owner) : ".";
}

orderedJson recordJson(const ldns_rr& record) {
  orderedJson object;
  // Type and class are written as numbers, e.g. an A record of class IN gives Rrtype 1 and Class
  // 1.
  object["Hdr"] = {{"Name", ownerText(record)},
                   {"Rrtype", static_cast<unsigned>(ldns_rr_get_type(&record))},
                   {"Class", static_cast<unsigned>(ldns_rr_get_class(&record))},
                   {"Ttl", ldns_rr_ttl(&record)}};
  switch (ldns_rr_get_type(&record)) {
    case LDNS_RR_TYPE_A:
      object["A"] = aText(record);
      break;
    case LDNS_RR_TYPE_AAAA:
      object["AAAA"] = aaaaRecordText(record);
      break;
    default:
      object["Rdata"] = rdataText(record);
      break;
  }
  return object;
}

orderedJson sectionJson(const ldns_rr_list* records) {
  const std::size_t count = ldns_rr_list_rr_count(records);
  // An empty section is null rather than [], which the summary reader treats as having no answers.
  if (count == 0) return nullptr;
  auto array = orderedJson::array();
  for (std::size_t i = 0; i < count; ++i) array.push_back(recordJson(*ldns_rr_list_rr(records, i)));
  return array;
}

orderedJson questionJson(const ldns_rr_list* questions) {
  const std::size_t count = ldns_rr_list_rr_count(questions);
  if (count == 0) return nullptr;
  auto array = orderedJson::array();
  for (std::size_t i = 0; i < count; ++i) {
    const ldns_rr& question = *ldns_rr_list_rr(questions, i);
    array.push_back({{"Name", ownerText(question)},
                     {"Qtype", static_cast<unsigned>(ldns_rr_get_type(&question))},
                     {"Qclass", static_cast<unsigned>(ldns_rr_get_class(&question))}});
  }
  return array;
}

}  // namespace

Result<std::string> messageJson(const dnsMessage& whole) {
  const ldns_pkt& message = *whole.packet;
  try {
    orderedJson object;
    object["Id"] = ldns_pkt_id(&message);
    object["Response"] = ldns_pkt_qr(&message);
    object["Opcode"] = static_cast<int>(ldns_pkt_get_opcode(&message));
    object["Authoritative"] = ldns_pkt_aa(&message);
    object["Truncated"] = ldns_pkt_tc(&message);
    object["RecursionDesired"] = ldns_pkt_rd(&message);
    object["RecursionAvailable"] = ldns_pkt_ra(&message);
    object["Zero"] = headerZeroFlag(whole);
    object["AuthenticatedData"] = ldns_pkt_ad(&message);
    object["CheckingDisabled"] = ldns_pkt_cd(&message);
    object["Rcode"] = responseCode(message);
    object["Question"] = questionJson(ldns_pkt_question(&message));
    object["Answer"] = sectionJson(ldns_pkt_answer(&message));
    object["Ns"] = sectionJson(ldns_pkt_authority(&message));
    object["Extra"] = sectionJson(ldns_pkt_additional(&message));
    // dump can throw, e.g. on a name or Rdata text that is not valid UTF-8; the catch turns that
    // into a failure.
    return object.dump();
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

}  // namespace kelvaro
