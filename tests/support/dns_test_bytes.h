// Building blocks for the DNS messages that the tests write out as bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace testSupport {

using wireBytes = std::vector<std::uint8_t>;

inline wireBytes join(std::initializer_list<wireBytes> pieces) {
  wireBytes out;
  for (const auto& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

inline void putUint16(wireBytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// web.shop.test. and cdn.shop.test. in wire form, and a pointer to the question's name.
inline const wireBytes webShopTest = {3,   'w', 'e', 'b', 4,   's', 'h', 'o',
                                      'p', 4,   't', 'e', 's', 't', 0};
inline const wireBytes cdnShopTest = {3,   'c', 'd', 'n', 4,   's', 'h', 'o',
                                      'p', 4,   't', 'e', 's', 't', 0};
inline const wireBytes questionName = {0xc0, 0x0c};

constexpr std::uint16_t typeA = 1, typeCname = 5, typeTxt = 16, typeAaaa = 28, typeOpt = 41,
                        typeSvcb = 64, typeHttps = 65;

// The header with ID 0x1234, the flags word and the four section counts.
inline wireBytes header(std::uint16_t flags, std::uint16_t questions, std::uint16_t answers,
                        std::uint16_t authority = 0, std::uint16_t additional = 0) {
  wireBytes out = {0x12, 0x34};
  for (const auto value : {flags, questions, answers, authority, additional}) putUint16(out, value);
  return out;
}

// A question of class IN.
inline wireBytes question(const wireBytes& name, std::uint16_t type) {
  auto out = name;
  putUint16(out, type);
  putUint16(out, 1);
  return out;
}

// A record with TTL 300 whose data length is the size of `data`.
inline wireBytes record(const wireBytes& owner, std::uint16_t type, const wireBytes& data,
                        std::uint16_t rrClass = 1) {
  auto out = owner;
  putUint16(out, type);
  putUint16(out, rrClass);
  out.insert(out.end(), {0, 0, 0x01, 0x2c});
  putUint16(out, static_cast<std::uint16_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A response (QR, RD, RA set) to the HTTPS question for web.shop.test. with the given answers.
inline wireBytes httpsResponse(std::uint16_t answers, std::initializer_list<wireBytes> records) {
  auto out = join({header(0x8180, 1, answers), question(webShopTest, typeHttps)});
  for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

}  // namespace testSupport
