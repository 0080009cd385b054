/*
 * Base64 through OpenSSL's EVP_EncodeBlock; the URL-safe form is derived from the padded text.
 */
#include "base/base64.h"

#include <openssl/evp.h>

namespace kelvaro {

std::string base64Text(std::span<const std::uint8_t> bytes) {
  // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
  // writes: 5 bytes need 4 * 2 + 1 = 9.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                      static_cast<int>(bytes.size()));
  // Cuts the NUL off.
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string base64Url(std::span<const std::uint8_t> bytes) {
  std::string out = base64Text(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

}  // namespace kelvaro
