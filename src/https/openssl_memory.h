// OpenSSL's allocations through functions of the program's own, so that a transfer that failed
// because OpenSSL ran out of memory can be told by that fact, not by the words of OpenSSL's
// message.
#pragma once

namespace kelvaro {

// Hands OpenSSL the allocation functions that note a failure. Must run before OpenSSL allocates
// anything (the process guard in the pre-initialisation array calls it); returns false, and notes
// nothing, when OpenSSL has allocated already.
bool watchOpensslAllocations() noexcept;

// Whether an allocation of OpenSSL's has failed since the watch began.
[[nodiscard]] bool opensslRanOutOfMemory() noexcept;

}  // namespace kelvaro
