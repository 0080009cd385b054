/*
 * Keeps appended bytes in blocks of at most 64 KiB, so growing the body adds blocks rather than
 * copying earlier bytes; total counts every byte appended, including those in released blocks.
 */
#include "base/body_buffer.h"

#include <algorithm>

namespace kelvaro {

namespace {
constexpr std::size_t blockSize = std::size_t{64} * 1024;
}

void bodyBuffer::append(std::string_view bytes) {
  total += bytes.size();
  while (!bytes.empty()) {
    // The reserve lets later appends fill this block without reallocating it.
    if (blocks.empty() || blocks.back().size() == blockSize)
      blocks.emplace_back().reserve(blockSize);
    auto& block = blocks.back();
    const std::size_t take = std::min(bytes.size(), blockSize - block.size());
    block.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
  }
}

std::vector<std::string_view> bodyBuffer::pieces() const { return {blocks.begin(), blocks.end()}; }

void bodyBuffer::release(std::size_t piece) {
  // Swapping with an empty string frees the capacity, which clear() would keep; an index past the
  // end does nothing.
  if (piece < blocks.size()) std::string().swap(blocks[piece]);
}

}  // namespace kelvaro
