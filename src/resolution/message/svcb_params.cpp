/*
 * Checks and prints the service parameters of HTTPS and SVCB records. split walks the raw bytes as
 * key, length and value triples, and stops, marking the list incomplete, where a parameter would
 * run past the data. svcParamsProblem uses split to demand strictly increasing keys, no key 65535
 * and a sound value for each key. svcParamsText uses it to print each whole parameter as
 * key="value". valueText uses a key's typed form only for a value valueProblem accepts, and prints
 * anything else as escaped bytes, so printing never fails.
 */
#include "resolution/message/svcb_params.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "base/base64.h"
#include "base/unicode_text.h"
#include "net/ip_address.h"
#include "resolution/message/escaped_text.h"
#include "resolution/message/ldns_handles.h"

namespace kelvaro {

namespace {

// Key numbers of the service parameters; keyName's table is indexed by the same numbers.
enum svcKey : std::uint16_t {
  keyMandatory = 0,
  keyAlpn = 1,
  keyNoDefaultAlpn = 2,
  keyPort = 3,
  keyIpv4Hint = 4,
  keyEch = 5,
  keyIpv6Hint = 6,
  keyDohPath = 7,
  keyOhttp = 8,
  keyReserved = 65535,
};

struct svcParam {
  std::uint16_t key = 0;
  std::span<const std::uint8_t> value;
};

// `params` holds every whole parameter read before a truncated one, so a check can still report a
// bad key ahead of the truncation.
struct splitParams {
  std::vector<svcParam> params;
  bool complete = true;  // false when the data ends inside a parameter
};

splitParams split(std::span<const std::uint8_t> data) {
  splitParams out;
  std::size_t at = 0;
  while (at < data.size()) {
    // Each parameter needs a four-byte key and length head and then `length` value bytes. The size
    // test comes first so the subtraction cannot wrap. With 6 bytes left and a length of 3, only 2
    // value bytes follow, so the walk stops.
    if (data.size() - at < 4 || data.size() - at - 4 < ldns_read_uint16(data.data() + at + 2)) {
      out.complete = false;
      break;
    }
    const std::uint16_t length = ldns_read_uint16(data.data() + at + 2);
    out.params.push_back({ldns_read_uint16(data.data() + at), data.subspan(at + 4, length)});
    at += 4 + std::size_t{length};
  }
  return out;
}

// Keys 0 to 8 have names; any other key prints as "key" and its number, so 65535 gives "key65535".
std::string keyName(std::uint16_t key) {
  static constexpr std::array<std::string_view, 9> names = {
      "mandatory", "alpn",     "no-default-alpn", "port", "ipv4hint",
      "ech",       "ipv6hint", "dohpath",         "ohttp"};
  if (key < names.size()) return std::string(names[key]);
  return fmt::format("key{}", key);
}

// True for a non-empty list of non-empty protocol ids, each behind its one-byte length.
bool validAlpn(std::span<const std::uint8_t> value) {
  if (value.empty()) return false;
  std::size_t at = 0;
  while (at < value.size()) {
    const std::size_t length = value[at];
    // `at` stays below the size, so the subtraction cannot wrap. Value 02 'h' '2' holds the one id
    // "h2", but 03 'h' '2' claims 3 bytes where 2 remain and is rejected.
    if (length == 0 || value.size() - at - 1 < length) return false;
    at += 1 + length;
  }
  return true;
}

// A negative code point from decodeUtf8At marks a byte sequence that does not decode; an empty
// value passes.
bool validUtf8(std::span<const std::uint8_t> value) {
  const std::string_view text(reinterpret_cast<const char*>(value.data()), value.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto step = decodeUtf8At(text, at);
    if (step.codePoint < 0) return false;
    at += step.width;
  }
  return true;
}

bool nonEmptyMultipleOf(std::span<const std::uint8_t> value, std::size_t unit) {
  return !value.empty() && value.size() % unit == 0;
}

std::optional<std::string> valueProblem(std::uint16_t key, std::span<const std::uint8_t> value) {
  switch (key) {
    case keyMandatory:
      if (!nonEmptyMultipleOf(value, 2)) return "mandatory is not a non-empty list of keys";
      break;
    case keyAlpn:
      if (!validAlpn(value)) return "alpn is not a non-empty list of non-empty protocol ids";
      break;
    case keyNoDefaultAlpn:
      if (!value.empty()) return "no-default-alpn has a value";
      break;
    case keyPort:
      if (value.size() != 2) return "port is not two bytes long";
      break;
    case keyIpv4Hint:
      if (!nonEmptyMultipleOf(value, 4))
        return "ipv4hint is not a non-empty list of IPv4 addresses";
      break;
    case keyIpv6Hint:
      if (!nonEmptyMultipleOf(value, 16))
        return "ipv6hint is not a non-empty list of IPv6 addresses";
      break;
    case keyDohPath:
      if (!validUtf8(value)) return "dohpath is not UTF-8 text";
      break;
    case keyOhttp:
      if (!value.empty()) return "ohttp has a value";
      break;
    default:  // ech and keys without a meaning take any bytes
      break;
  }
  return std::nullopt;
}

// Protocol ids joined by commas; a comma or backslash inside an id is escaped for the list and
// then once more for the quoted string.
std::string alpnText(std::span<const std::uint8_t> value) {
  std::string out;
  std::size_t at = 0;
  while (at < value.size()) {
    if (at != 0) out += ',';
    const std::size_t length = value[at];
    for (const auto byte : value.subspan(at + 1, length)) {
      // A comma inside an id becomes two backslashes and a comma in the output, and a backslash
      // becomes four, so the id "a,b" prints as a\\,b.
      if (byte == ',') {
        out += "\\\\,";
      } else if (byte == '\\') {
        out += "\\\\\\\\";
      } else {
        // Other bytes go through characterText, so a quote prints as \" and unprintable bytes as
        // three-digit escapes.
        out += characterText({&byte, 1});
      }
    }
    at += 1 + length;
  }
  return out;
}

std::string addressesText(std::span<const std::uint8_t> value, bool v6) {
  const std::size_t unit = v6 ? 16 : 4;
  std::string out;
  for (std::size_t at = 0; at < value.size(); at += unit) {
    ipAddress address;
    address.v6 = v6;
    // valueText only reaches here once valueProblem has accepted the value, so its size is a whole
    // multiple of `unit`.
    std::copy_n(value.begin() + static_cast<std::ptrdiff_t>(at), unit, address.bytes.begin());
    if (!out.empty()) out += ',';
    out += ipText(address);
  }
  return out;
}

std::string valueText(std::uint16_t key, std::span<const std::uint8_t> value) {
  // ech prints as base64 without a check, since valueProblem accepts any bytes for it.
  if (key == keyEch) return base64Text(value);
  // A value that fails its key's check, such as a three-byte port, prints as escaped raw bytes
  // instead of its typed form.
  if (valueProblem(key, value)) return characterText(value);
  switch (key) {
    case keyMandatory: {
      std::string out;
      // The mandatory list holds two-byte keys printed by name: 00 01 00 03 gives "alpn,port".
      for (std::size_t at = 0; at < value.size(); at += 2) {
        if (at != 0) out += ',';
        out += keyName(ldns_read_uint16(value.data() + at));
      }
      return out;
    }
    case keyAlpn:
      return alpnText(value);
    case keyPort:
      // The two port bytes print as one decimal number: 01 bb gives 443.
      return fmt::format("{}", ldns_read_uint16(value.data()));
    case keyIpv4Hint:
      return addressesText(value, false);
    case keyIpv6Hint:
      return addressesText(value, true);
    default:
      return characterText(value);
  }
}

}  // namespace

std::optional<std::string> svcParamsProblem(std::span<const std::uint8_t> params) {
  const auto parts = split(params);
  std::optional<std::uint16_t> previous;
  for (const auto& param : parts.params) {
    // Each parameter is checked for the reserved key, then for order, then for its value, and the
    // first failure is returned.
    if (param.key == keyReserved) return "reserved service parameter key 65535";
    // Keys must strictly increase, so a repeated key also fails; alpn after port gives "service
    // parameter keys out of order: alpn after port".
    if (previous && param.key <= *previous) {
      return fmt::format("service parameter keys out of order: {} after {}", keyName(param.key),
                         keyName(*previous));
    }
    if (auto problem = valueProblem(param.key, param.value)) return problem;
    previous = param.key;
  }
  // Truncation is reported only when all the whole parameters before it have passed.
  if (!parts.complete) return "a service parameter runs past the end of the record";
  return std::nullopt;
}

// Runs no checks and prints only whole parameters, so a truncated tail adds nothing. Each
// parameter starts with a space, so the result can follow the target name directly.
std::string svcParamsText(std::span<const std::uint8_t> params) {
  std::string out;
  for (const auto& param : split(params).params) {
    out += fmt::format(" {}=\"{}\"", keyName(param.key), valueText(param.key, param.value));
  }
  return out;
}

}  // namespace kelvaro
