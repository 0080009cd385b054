#include "registration/record/member_match.h"

#include <utf8proc.h>

#include <cstdint>

namespace {

// The rune that case folding maps one rune to. A rune whose folding is several runes keeps its
// own value: none of those folds to a single ASCII letter.
std::int32_t foldRune(std::int32_t rune) {
  utf8proc_int32_t folded[4];
  int boundary = 0;
  const auto count = utf8proc_decompose_char(rune, folded, 4, UTF8PROC_CASEFOLD, &boundary);
  return count == 1 ? folded[0] : rune;
}

bool foldEqual(std::string_view member, std::string_view name) {
  const auto* data = reinterpret_cast<const utf8proc_uint8_t*>(member.data());
  auto left = static_cast<utf8proc_ssize_t>(member.size());
  for (const char letter : name) {
    if (left == 0) return false;
    utf8proc_int32_t rune = 0;
    const auto width = utf8proc_iterate(data, left, &rune);
    if (width <= 0) return false;
    if (foldRune(rune) != foldRune(static_cast<unsigned char>(letter))) return false;
    data += width;
    left -= width;
  }
  return left == 0;
}

}  // namespace

int matchMember(std::string_view member, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (member == names[i]) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (foldEqual(member, names[i])) return static_cast<int>(i);
  }
  return -1;
}
