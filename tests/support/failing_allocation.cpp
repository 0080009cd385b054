#include "support/failing_allocation.h"

#include <cstdlib>
#include <new>

namespace testSupport {
namespace {

// The allocations still to succeed on this thread before one fails; none armed when negative.
thread_local long allocationsLeft = -1;
thread_local bool failed = false;

}  // namespace

allocationFailure::allocationFailure(std::size_t after) {
  failed = false;
  allocationsLeft = static_cast<long>(after);
}

allocationFailure::~allocationFailure() { allocationsLeft = -1; }

bool allocationFailure::happened() const { return failed; }

}  // namespace testSupport

#if !KELVARO_SANITIZED_BUILD
// Replaces the C++ library's operator new, which its array and nothrow forms call too; its
// operator delete frees what this takes from malloc.
void* operator new(std::size_t size) {
  using testSupport::allocationsLeft;
  for (;;) {
    const bool failing = allocationsLeft == 0;
    if (allocationsLeft >= 0) --allocationsLeft;
    void* taken = failing ? nullptr : std::malloc(size == 0 ? 1 : size);
    if (taken != nullptr) return taken;
    testSupport::failed = testSupport::failed || failing;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
#endif
