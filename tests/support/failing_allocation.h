// Running out of memory at one chosen allocation: the test binary's operator new counts the
// allocations of the thread that asks for a failure and fails the one chosen, as the C++ library's
// own does when memory runs out. Builds with the sanitizers keep their own allocator and fail
// nothing.
#pragma once

#include <cstddef>

#include "support/harness.h"

namespace testSupport {

// True where allocationFailure can fail an allocation.
constexpr bool allocationsCanFail() { return !sanitizedBuild(); }

// While it lives, the allocation on this thread that comes after `after` more fails: the new
// handler is called when one is set, else std::bad_alloc is thrown. Later ones succeed again.
class allocationFailure {
 public:
  explicit allocationFailure(std::size_t after);
  allocationFailure(const allocationFailure&) = delete;
  allocationFailure& operator=(const allocationFailure&) = delete;
  ~allocationFailure();

  // Whether the chosen allocation came and failed.
  [[nodiscard]] bool happened() const;
};

}  // namespace testSupport
