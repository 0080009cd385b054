// Any bytes as a gzip-coded body, decoded whole and cut into pieces of any size: never a crash, the
// text kept within a limit, and the same result whatever the cut. What decodes is gzip (every
// member begins with 1f 8b), and a body that decodes decodes twice over when it comes twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "https/gzip_body.h"

using namespace kelvaro;

namespace {

// The decoded bytes kept, as the RDAP body's limit does on a smaller scale.
constexpr std::size_t keepLimit = std::size_t{256} * 1024;

// The pieces decoded in turn and kept while they stay within keepLimit: "text: " and the text,
// "too large", or "failure: " and the failure. Aborts when the decoder hands over an empty piece,
// one over 16 KiB, or any piece after the keeper stopped it.
std::string decoded(const std::vector<std::string_view>& pieces) {
  auto body = newGzipBody();
  if (!body) std::abort();
  std::string text;
  bool stopped = false;
  const auto keep = [&](std::string_view bytes) {
    if (stopped || bytes.empty() || bytes.size() > std::size_t{16} * 1024) std::abort();
    if (text.size() + bytes.size() > keepLimit) {
      stopped = true;
      return false;
    }
    text += bytes;
    return true;
  };
  for (const auto piece : pieces) {
    const auto step = inflatePiece(*body, piece, keep);
    if (!step) return "failure: " + step.error().text;
    if (stopped) return "too large";
  }
  if (const auto end = finishGzip(*body); !end) return "failure: " + end.error().text;
  return "text: " + text;
}

// The body cut into pieces whose sizes, from 0 to 12 bytes, the seed sets.
std::vector<std::string_view> cut(std::string_view body, std::uint8_t seed) {
  std::vector<std::string_view> pieces;
  for (std::size_t k = 0; !body.empty(); ++k) {
    const std::size_t size = std::min<std::size_t>((seed + k * 7) % 13, body.size());
    pieces.push_back(body.substr(0, size));
    body.remove_prefix(size);
  }
  return pieces;
}

}  // namespace

// The first byte sets the cut; the rest is the body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string whole = decoded({body});
  if (decoded(cut(body, data[0])) != whole) std::abort();
  if (!whole.starts_with("text: ") || body.empty()) return 0;

  if (!body.starts_with("\x1f\x8b")) std::abort();
  const std::string text = whole.substr(6);
  const std::string twice = decoded({body + body});
  if (twice != (2 * text.size() > keepLimit ? "too large" : "text: " + text + text)) std::abort();
  return 0;
}
