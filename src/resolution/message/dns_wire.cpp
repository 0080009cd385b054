#include "resolution/message/dns_wire.h"

#include <fmt/format.h>

#include <array>
#include <optional>

#include "resolution/message/ldns_handles.h"
#include "resolution/message/record_text.h"
#include "resolution/message/svcb_params.h"

namespace kelvaro {

namespace {

constexpr std::size_t headerSize = 12;
constexpr std::uint16_t zeroFlagMask = 0x0040;

// Returns the offset just past the (possibly compressed) name that starts at `at`.
std::optional<std::size_t> skipName(std::span<const std::uint8_t> wire, std::size_t at) {
  while (at < wire.size()) {
    const std::uint8_t length = wire[at];
    if (length == 0) return at + 1;
    if ((length & 0xc0) == 0xc0)
      return at + 2 <= wire.size() ? std::optional(at + 2) : std::nullopt;
    if (length > 63) return std::nullopt;
    at += 1 + std::size_t{length};
  }
  return std::nullopt;
}

// The library reads the fields of a type's data without checking that they fill the record's
// stated data length, and would go on reading the next record from the wrong place; this checks
// that the record it read ends where its length says, and that service parameters are sound.
std::optional<std::string> recordProblem(std::span<const std::uint8_t> wire, std::size_t start,
                                         std::size_t end, const ldns_rr& record) {
  const auto type = typeText(ldns_rr_get_type(&record));
  const auto nameEnd = skipName(wire, start);
  if (!nameEnd || *nameEnd + 10 > wire.size()) return fmt::format("dns: bad {} record", type);
  const std::size_t dataEnd = *nameEnd + 10 + ldns_read_uint16(wire.data() + *nameEnd + 8);
  if (end != dataEnd) {
    return fmt::format("dns: bad {} record: its data does not fill its length", type);
  }
  const auto rrType = ldns_rr_get_type(&record);
  if (rrType != LDNS_RR_TYPE_HTTPS && rrType != LDNS_RR_TYPE_SVCB) return std::nullopt;
  if (ldns_rr_rd_count(&record) < 2) {
    return fmt::format("dns: bad {} record: no priority and target name", type);
  }
  if (ldns_rr_rd_count(&record) < 3) return std::nullopt;
  const ldns_rdf* params = ldns_rr_rdf(&record, 2);
  if (auto problem = svcParamsProblem({ldns_rdf_data(params), ldns_rdf_size(params)})) {
    return fmt::format("dns: bad {} record: {}", type, *problem);
  }
  return std::nullopt;
}

// Takes the EDNS values of an OPT record into the packet, as the library's own decoder does.
void takeEdns(ldns_pkt& message, const ldns_rr& opt) {
  const std::uint32_t ttl = ldns_rr_ttl(&opt);
  ldns_pkt_set_edns_udp_size(&message, static_cast<std::uint16_t>(ldns_rr_get_class(&opt)));
  ldns_pkt_set_edns_extended_rcode(&message, static_cast<std::uint8_t>(ttl >> 24));
  ldns_pkt_set_edns_version(&message, static_cast<std::uint8_t>(ttl >> 16));
  ldns_pkt_set_edns_z(&message, static_cast<std::uint16_t>(ttl));
  ldns_rdf* old = ldns_pkt_edns_data(&message);
  const ldns_rdf* data = ldns_rr_rdf(&opt, 0);
  ldns_pkt_set_edns_data(&message, data != nullptr ? ldns_rdf_clone(data) : nullptr);
  if (old != nullptr) ldns_rdf_deep_free(old);
  // ldns has no setter for this flag, which tells an OPT record whose values are all zero from no
  // OPT record at all; its own decoder sets the field the same way.
  message._edns_present = 1;
}

// Takes the header's ID and flags into the packet; the counts are read section by section.
void takeHeader(ldns_pkt& message, std::span<const std::uint8_t> wire) {
  const std::uint8_t flagsHigh = wire[2], flagsLow = wire[3];
  ldns_pkt_set_id(&message, ldns_read_uint16(wire.data()));
  ldns_pkt_set_qr(&message, (flagsHigh & 0x80) != 0);
  ldns_pkt_set_opcode(&message, static_cast<ldns_pkt_opcode>((flagsHigh >> 3) & 0x0f));
  ldns_pkt_set_aa(&message, (flagsHigh & 0x04) != 0);
  ldns_pkt_set_tc(&message, (flagsHigh & 0x02) != 0);
  ldns_pkt_set_rd(&message, (flagsHigh & 0x01) != 0);
  ldns_pkt_set_ra(&message, (flagsLow & 0x80) != 0);
  ldns_pkt_set_ad(&message, (flagsLow & 0x20) != 0);
  ldns_pkt_set_cd(&message, (flagsLow & 0x10) != 0);
  ldns_pkt_set_rcode(&message, flagsLow & 0x0f);
}

// A section of the message: where the header counts its records, and the library's error for a
// record of it that runs past the message.
struct sectionPart {
  ldns_pkt_section section;
  std::size_t countAt;
  ldns_status incomplete;
};

constexpr std::array<sectionPart, 4> sectionParts = {{
    {LDNS_SECTION_QUESTION, 4, LDNS_STATUS_WIRE_INCOMPLETE_QUESTION},
    {LDNS_SECTION_ANSWER, 6, LDNS_STATUS_WIRE_INCOMPLETE_ANSWER},
    {LDNS_SECTION_AUTHORITY, 8, LDNS_STATUS_WIRE_INCOMPLETE_AUTHORITY},
    {LDNS_SECTION_ADDITIONAL, 10, LDNS_STATUS_WIRE_INCOMPLETE_ADDITIONAL},
}};

// Decodes the records of one section, the first of which starts at `at`, into the packet; `at`
// moves past the last. An OPT record of the additional section becomes the packet's EDNS values.
Result<void> unpackSection(ldns_pkt& message, std::span<const std::uint8_t> wire,
                           const sectionPart& part, std::size_t& at) {
  const std::uint16_t count = ldns_read_uint16(wire.data() + part.countAt);
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::size_t start = at;
    ldns_rr* decoded = nullptr;
    ldns_status status = ldns_wire2rr(&decoded, wire.data(), wire.size(), &at, part.section);
    ldnsRr record(decoded);
    if (status == LDNS_STATUS_PACKET_OVERFLOW) status = part.incomplete;
    if (status != LDNS_STATUS_OK) return fail(ldnsStatusText(status));
    if (part.section != LDNS_SECTION_QUESTION) {
      if (auto problem = recordProblem(wire, start, at, *record)) return fail(*problem);
      if (part.section == LDNS_SECTION_ADDITIONAL &&
          ldns_rr_get_type(record.get()) == LDNS_RR_TYPE_OPT) {
        takeEdns(message, *record);
        continue;
      }
    }
    if (!ldns_pkt_push_rr(&message, part.section, record.get())) return fail("dns: out of memory");
    static_cast<void>(record.release());  // the packet owns it now
  }
  return {};
}

}  // namespace

Result<dnsMessage> unpackMessage(std::span<const std::uint8_t> wire) {
  if (wire.size() < headerSize) return fail("dns: short read");
  ldnsPkt message(ldns_pkt_new());
  if (!message) return fail("dns: out of memory");
  takeHeader(*message, wire);
  std::size_t at = headerSize;
  for (const auto& part : sectionParts) {
    if (auto unpacked = unpackSection(*message, wire, part, at); !unpacked) {
      return std::unexpected(std::move(unpacked.error()));
    }
  }
  return dnsMessage{std::move(message), ldns_read_uint16(wire.data() + 2)};
}

bool headerZeroFlag(const dnsMessage& message) { return (message.flags & zeroFlagMask) != 0; }

int responseCode(const ldns_pkt& message) {
  int rcode = ldns_pkt_get_rcode(&message);
  if (ldns_pkt_edns(&message)) rcode |= ldns_pkt_edns_extended_rcode(&message) << 4;
  return rcode;
}

}  // namespace kelvaro
