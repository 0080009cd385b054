/*
 * Builds DNS queries and their wire form. fullyQualified appends the root dot unless the name
 * already ends in an unescaped one, buildQuery draws a 16-bit ID from getrandom, and queryForName
 * chains both for a name as the user gave it. packQuery writes the 12-byte header (the given ID,
 * the RD flag, one question), then the name as encoded by ldns, the type and class IN, all in
 * big-endian order.
 */
#include "resolution/message/dns_query.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "net/domain_name.h"
#include "resolution/message/ldns_handles.h"

namespace kelvaro {

namespace {

constexpr std::uint16_t classIn = 1;
constexpr std::uint16_t flagsRecursionDesired = 0x0100;

// Big-endian, e.g. 0x0100 is written as the bytes 0x01 then 0x00.
void putUint16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
}

}  // namespace

std::string fullyQualified(std::string_view name) {
  if (name.empty()) return ".";
  if (name.back() == '.') {
    std::size_t backslashes = 0;
    // Counts the backslashes right before the last dot: "a\." has one, so that dot belongs to the
    // label and another is appended; "a\\." has two and is returned unchanged.
    for (auto i = name.size() - 1; i > 0 && name[i - 1] == '\\'; --i) ++backslashes;
    if (backslashes % 2 == 0) return std::string(name);
  }
  std::string qualified(name);
  qualified += '.';
  return qualified;
}

Result<dnsQuery> buildQuery(std::string_view fqdn, std::uint16_t type) {
  std::array<std::uint8_t, 2> random{};
  ssize_t got = -1;
  do {
    // Retried only when a signal interrupts the call; any other error, or fewer than two bytes, is
    // a failure.
    got = getrandom(random.data(), random.size(), 0);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(random.size())) {
    const std::string cause = got < 0 ? std::strerror(errno) : "too few bytes";
    return fail("can't read a random query ID: " + cause);
  }
  dnsQuery query;
  // The two bytes form the ID high byte first, e.g. 0x12 and 0x34 give 0x1234.
  query.Id = static_cast<std::uint16_t>((random[0] << 8) | random[1]);
  query.Name = std::string(fqdn);
  query.Type = type;
  return query;
}

Result<dnsQuery> queryForName(std::string_view name, std::uint16_t type) {
  return buildQuery(fullyQualified(lookupName(name)), type);
}

Result<std::vector<std::uint8_t>> packQuery(const dnsQuery& query, std::uint16_t id) {
  // The library reads any name as absolute; a name that does not end in its own dot would be asked
  // for as a different name than the caller wrote.
  if (fullyQualified(query.Name) != query.Name) return fail("dns: domain must be fully qualified");
  ldns_rdf* parsed = nullptr;
  const ldns_status status = ldns_str2rdf_dname(&parsed, query.Name.c_str());
  // Ownership is taken before the status check, so whatever the parser set is freed on every
  // return.
  const ldnsRdf name(parsed);
  if (status != LDNS_STATUS_OK) return fail(ldnsStatusText(status));
  if (!name) return fail("dns: out of memory");

  std::vector<std::uint8_t> wire;
  // 12 header bytes, the encoded name, then 2 for type and 2 for class; e.g. "a.test." encodes to
  // 8 bytes, for 24 in all.
  wire.reserve(12 + ldns_rdf_size(name.get()) + 4);
  putUint16(wire, id);
  putUint16(wire, flagsRecursionDesired);
  // One question, then zero answer, authority and additional records.
  for (const auto count : std::initializer_list<std::uint16_t>{1, 0, 0, 0}) putUint16(wire, count);
  const std::uint8_t* nameBytes = ldns_rdf_data(name.get());
  wire.insert(wire.end(), nameBytes, nameBytes + ldns_rdf_size(name.get()));
  putUint16(wire, query.Type);
  putUint16(wire, classIn);
  return wire;
}

}  // namespace kelvaro
