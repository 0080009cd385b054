/*
 * Builds the text of a decoded message section by section: presentationText adds the header lines,
 * the EDNS pseudo-section when the packet has EDNS, the question section and the answer, authority
 * and additional sections in that order. A section with no records returns an empty string, so it
 * leaves no heading. Record lines come from recordText and names from nameText. The header's z
 * flag is read from the wire flags word kept in dnsMessage, because the packet has no field for
 * it.
 */
#include "resolution/message/presentation.h"

#include <fmt/format.h>

#include <array>
#include <span>
#include <string_view>

#include "resolution/message/escaped_text.h"
#include "resolution/message/record_text.h"

namespace kelvaro {

namespace {

// The top bit of the 16-bit EDNS flags word, which takeEdns takes from the low half of the OPT
// TTL; it prints as "do".
constexpr std::uint16_t ednsDoBit = 0x8000;
// Option codes that optionText prints in a special form instead of plain hex.
constexpr std::uint16_t optionNsid = 3;
constexpr std::uint16_t optionExtendedError = 15;

// Returns the table's mnemonic for the code; a code the table lacks prints as the prefix and its
// decimal, so prefix "RCODE" and code 4000 give "RCODE4000".
std::string lookupText(ldns_lookup_table* table, int code, std::string_view prefix) {
  const ldns_lookup_table* entry = ldns_lookup_by_id(table, code);
  if (entry != nullptr && entry->name != nullptr) return entry->name;
  return fmt::format("{}{}", prefix, code);
}

// Indexed by option code. The empty strings at 0 and 4 mark codes without a name, and those codes,
// like any code of 20 or above, print as "OPTION" and the number: 4 gives "OPTION4".
std::string optionName(std::uint16_t code) {
  static constexpr std::array<std::string_view, 20> names = {
      "",       "LLQ",           "UL",         "NSID",           "",
      "DAU",    "DHU",           "N3U",        "CLIENT-SUBNET",  "EXPIRE",
      "COOKIE", "TCP-KEEPALIVE", "PADDING",    "CHAIN",          "KEY-TAG",
      "EDE",    "CLIENT-TAG",    "SERVER-TAG", "REPORT-CHANNEL", "ZONEVERSION"};
  if (code < names.size() && !names[code].empty()) return std::string(names[code]);
  return fmt::format("OPTION{}", code);
}

std::string optionText(std::uint16_t code, std::span<const std::uint8_t> data) {
  auto line = fmt::format("; {}:", optionName(code));
  // An EDE option prints its first two bytes as a decimal info code and any rest as quoted text.
  // One shorter than two bytes takes the hex branch below.
  if (code == optionExtendedError && data.size() >= 2) {
    line += fmt::format(" {}", ldns_read_uint16(data.data()));
    if (data.size() > 2) line += fmt::format(" \"{}\"", characterText(data.subspan(2)));
  } else if (!data.empty()) {
    line += ' ' + hexText(data);
    // NSID prints in hex and again as quoted text: bytes 61 62 give "; NSID: 6162 ("ab")".
    if (code == optionNsid) line += fmt::format(" (\"{}\")", characterText(data));
  }
  return line + '\n';
}

std::string ednsText(const ldns_pkt& message) {
  const auto flags = ldns_pkt_edns_z(&message);
  std::string flagText = (flags & ednsDoBit) != 0 ? " do" : "";
  // Bits other than DO print as one hex value with 0x and four digits, so flags 0x8001 give " do
  // 0x0001".
  if ((flags & ~ednsDoBit) != 0) flagText += fmt::format(" {:#06x}", flags & ~ednsDoBit);
  auto out =
      fmt::format("\n;; OPT PSEUDOSECTION:\n; EDNS: version {}; flags:{}; udp: {}\n",
                  ldns_pkt_edns_version(&message), flagText, ldns_pkt_edns_udp_size(&message));
  const ldns_rdf* data = ldns_pkt_edns_data(&message);
  if (data == nullptr) return out;
  const std::span<const std::uint8_t> options(ldns_rdf_data(data), ldns_rdf_size(data));
  std::size_t at = 0;
  while (at < options.size()) {
    const auto rest = options.size() - at;
    // The length is read only when the four-byte code and length head fits, so the read never
    // passes the end of the data.
    const std::size_t length = rest < 4 ? 0 : ldns_read_uint16(options.data() + at + 2);
    // When fewer than four bytes remain, or the stated length is more than what follows, the rest
    // is dumped as one cut-off line in hex and the walk stops. For example, 3 leftover bytes end
    // the walk.
    if (rest < 4 || rest - 4 < length) {
      out += "; cut-off option: " + hexText(options.subspan(at)) + '\n';
      break;
    }
    out += optionText(ldns_read_uint16(options.data() + at), options.subspan(at + 4, length));
    at += 4 + length;
  }
  return out;
}

// `extra` is a single record printed after the list. A section with no records and no extra prints
// nothing, not even its heading.
std::string sectionText(std::string_view heading, const ldns_rr_list* records,
                        const ldns_rr* extra = nullptr) {
  const std::size_t count = ldns_rr_list_rr_count(records);
  if (count == 0 && extra == nullptr) return {};
  auto out = fmt::format("\n;; {} SECTION:\n", heading);
  for (std::size_t i = 0; i < count; ++i) out += recordText(*ldns_rr_list_rr(records, i)) + '\n';
  if (extra != nullptr) out += recordText(*extra) + '\n';
  return out;
}

// Question lines start with ";" and carry only owner, class and type, with no TTL or data; a
// missing owner prints as ".".
std::string questionText(const ldns_rr_list* questions) {
  const std::size_t count = ldns_rr_list_rr_count(questions);
  if (count == 0) return {};
  std::string out = "\n;; QUESTION SECTION:\n";
  for (std::size_t i = 0; i < count; ++i) {
    const ldns_rr* question = ldns_rr_list_rr(questions, i);
    const ldns_rdf* owner = ldns_rr_owner(question);
    out +=
        fmt::format(";{}\t{}\t{}\n", owner ? nameText(*owner) : ".",
                    classText(ldns_rr_get_class(question)), typeText(ldns_rr_get_type(question)));
  }
  return out;
}

std::string headerText(const dnsMessage& whole) {
  const ldns_pkt& message = *whole.packet;
  // Flags are listed in the order of their header bits, with z between ra and ad.
  const std::array<std::pair<bool, std::string_view>, 8> flags = {{
      {ldns_pkt_qr(&message), "qr"},
      {ldns_pkt_aa(&message), "aa"},
      {ldns_pkt_tc(&message), "tc"},
      {ldns_pkt_rd(&message), "rd"},
      {ldns_pkt_ra(&message), "ra"},
      {headerZeroFlag(whole), "z"},
      {ldns_pkt_ad(&message), "ad"},
      {ldns_pkt_cd(&message), "cd"},
  }};
  std::string flagText;
  for (const auto& [set, name] : flags) {
    if (set) flagText += fmt::format(" {}", name);
  }
  return fmt::format(
      ";; opcode: {}, status: {}, id: {}\n"
      ";; flags:{}; QUERY: {}, ANSWER: {}, AUTHORITY: {}, ADDITIONAL: {}\n",
      lookupText(ldns_opcodes, ldns_pkt_get_opcode(&message), "OPCODE"),
      lookupText(ldns_rcodes, responseCode(message), "RCODE"), ldns_pkt_id(&message), flagText,
      ldns_pkt_qdcount(&message), ldns_pkt_ancount(&message), ldns_pkt_nscount(&message),
      ldns_pkt_arcount(&message));
}

}  // namespace

std::string presentationText(const dnsMessage& whole) {
  const ldns_pkt& message = *whole.packet;
  std::string out = headerText(whole);
  if (ldns_pkt_edns(&message)) out += ednsText(message);
  out += questionText(ldns_pkt_question(&message));
  out += sectionText("ANSWER", ldns_pkt_answer(&message));
  out += sectionText("AUTHORITY", ldns_pkt_authority(&message));
  // The packet's TSIG record is held apart from its additional list, so it is printed as the last
  // line of that section. When it is null, nothing is added.
  out += sectionText("ADDITIONAL", ldns_pkt_additional(&message), ldns_pkt_tsig(&message));
  return out;
}

}  // namespace kelvaro
