// A response body held as a list of blocks, so that growing it never copies what it holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro {

struct bodyBuffer {
  void append(std::string_view bytes);
  [[nodiscard]] std::size_t size() const { return total; }
  // The bytes in order; valid until the next append, each until its block is released.
  [[nodiscard]] std::vector<std::string_view> pieces() const;
  // Frees the memory of the block that holds the piece of that index; size() stays the same.
  void release(std::size_t piece);

 private:
  std::vector<std::string> blocks;
  std::size_t total = 0;
};

}  // namespace kelvaro
