// Running out of memory at one chosen allocation: the test binary's operator new counts the
// allocations of the thread that asks for a failure and fails the one chosen, as the C++ library's
// own does when memory runs out. Builds with the sanitizers keep their own allocator and fail
// nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.h"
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

// One run of a step in which an allocation failed.
template <typename T>
struct allocationRun {
  std::size_t failing = 0;  // how many allocations went through before the one that failed
  bool happened = false;    // whether that one came: false once the step makes fewer
  // What the step returned, std::bad_alloc as the run sequence's guard makes it ("out of memory").
  kelvaro::Result<T> result;
  std::string printed;  // what it wrote on standard error

  // The run as a failure names it: "allocation 12".
  [[nodiscard]] std::string name() const { return "allocation " + std::to_string(failing); }
};

// Whether an error says that memory ran out, as the stage's guard or a step of the stage words it:
// "out of memory" alone, or as the cause behind the step's own words.
[[nodiscard]] inline bool saysOutOfMemory(const kelvaro::Error& err) {
  constexpr std::string_view cause = "out of memory";
  return err.text == cause || err.text.ends_with(": " + std::string(cause));
}

// Runs step once for each allocation it makes on this thread, inside the run sequence's guard
// (kelvaro::guarded): first with its first allocation failing, then its second, and so on, until a
// run in which none fails. Hands judge every run, that last one included.
template <typename Step, typename Judge>
void failEachAllocation(Step step, Judge judge) {
  using value = typename std::invoke_result_t<Step>::value_type;
  for (std::size_t n = 0;; ++n) {
    std::optional<kelvaro::Result<value>> result;
    bool happened = false;
    testing::internal::CaptureStderr();
    {
      const allocationFailure failing(n);
      result.emplace(kelvaro::guarded(step));
      happened = failing.happened();
    }
    judge(allocationRun<value>{n, happened, std::move(*result),
                               testing::internal::GetCapturedStderr()});
    if (!happened) return;
  }
}

}  // namespace testSupport
