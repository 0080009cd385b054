// A list kept as its elements' packed bytes in a few large blocks rather than one allocation per
// element, so that millions of small elements take about the bytes they hold.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvaro {

// Elements of type T are written by pack(std::string&, const T&) and read back, in order, by
// unpack(std::string_view&, T&), which moves past what it read. Elements come back by value.
template <typename T>
class packedList {
 public:
  struct iterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = T;

    const std::vector<std::string>* blocks = nullptr;
    std::size_t block = 0;
    std::string_view rest;  // what remains of the block

    T operator*() const {
      std::string_view from = rest;
      T element;
      unpack(from, element);
      return element;
    }
    iterator& operator++() {
      T skipped;
      unpack(rest, skipped);
      settle();
      return *this;
    }
    bool operator==(const iterator& other) const {
      return block == other.block && rest.size() == other.rest.size();
    }

    // Moves past exhausted blocks.
    void settle() {
      while (rest.empty() && block < blocks->size()) {
        if (++block < blocks->size()) rest = (*blocks)[block];
      }
    }
  };

  void push_back(const T& element) {
    std::string packed;
    pack(packed, element);
    if (packed.size() >= blockSize) {
      bytesHeld += packed.size();
      blocks.push_back(std::move(packed));
    } else {
      if (blocks.empty() || blocks.back().size() + packed.size() > blocks.back().capacity()) {
        blocks.emplace_back().reserve(blockSize);
        bytesHeld += blockSize;
      }
      blocks.back() += packed;
    }
    ++count;
  }

  void clear() { *this = {}; }

  [[nodiscard]] std::size_t size() const { return count; }
  [[nodiscard]] bool empty() const { return count == 0; }
  // The memory that the blocks hold.
  [[nodiscard]] std::size_t bytes() const { return bytesHeld; }

  [[nodiscard]] iterator begin() const {
    iterator first{&blocks, 0, blocks.empty() ? std::string_view{} : std::string_view(blocks[0])};
    first.settle();
    return first;
  }
  [[nodiscard]] iterator end() const { return iterator{&blocks, blocks.size(), {}}; }

  // The element at that position, read from the start: for the first few elements and for tests.
  [[nodiscard]] T operator[](std::size_t index) const {
    auto at = begin();
    for (; index > 0; --index) ++at;
    return *at;
  }

  bool operator==(const packedList& other) const {
    return count == other.count && std::equal(begin(), end(), other.begin());
  }

 private:
  static constexpr std::size_t blockSize = std::size_t{64} * 1024;

  std::vector<std::string> blocks;
  std::size_t count = 0;
  std::size_t bytesHeld = 0;
};

}  // namespace kelvaro
