/*
 * Routes OpenSSL's allocations through malloc, realloc and free wrappers that raise one
 * process-wide flag when a request for bytes fails. The flag is never cleared.
 */
#include "https/openssl_memory.h"

#include <openssl/crypto.h>

#include <atomic>
#include <cstdlib>

namespace kelvaro {

namespace {

std::atomic<bool> failed{false};

void* allocate(std::size_t size, const char* /*file*/, int /*line*/) noexcept {
  void* taken = std::malloc(size);
  // A zero-size request may lawfully return null, so it is not counted as a failure.
  if (taken == nullptr && size != 0) failed.store(true);
  return taken;
}

void* reallocate(void* old, std::size_t size, const char* /*file*/, int /*line*/) noexcept {
  void* taken = std::realloc(old, size);
  if (taken == nullptr && size != 0) failed.store(true);
  return taken;
}

void release(void* taken, const char* /*file*/, int /*line*/) noexcept { std::free(taken); }

}  // namespace

bool watchOpensslAllocations() noexcept {
  return CRYPTO_set_mem_functions(allocate, reallocate, release) == 1;
}

bool opensslRanOutOfMemory() noexcept { return failed.load(); }

}  // namespace kelvaro
