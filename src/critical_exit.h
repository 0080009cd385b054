// The exits that end a run wherever it stands, each with one "Critical error:" line of its own and
// status 1: the critical-error exit of the run sequence, its form for a signal handler, and running
// out of memory. The line starts with a line end exactly when the bytes that reached standard error
// before it left a line open. Only the first exit writes: one that comes while another is under
// way (the deadline's alarm during check, say) adds no second line. An exit waits for the reader
// of standard error five seconds at the most, and then ends the process without its line.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace kelvaro {

// The critical-error exit. When err holds an error it writes "Critical error: " and its text as a
// line of its own, allocating nothing, and ends the process at once with status 1, running no
// clean-up; with no error it returns at once. Called on a thread that holds the writer's lock, it
// writes without waiting for it.
void check(const std::optional<Error>& err);

// The critical-error exit for a signal handler: writes "Critical error: " and the texts as one
// line, taking no lock and allocating nothing, and ends the process with status 1. Returns, having
// written nothing, only when another exit is under way.
void checkFromSignal(std::string_view first, std::string_view second, std::string_view third);

// From the call on, running out of memory where nothing handles it (an allocation that fails
// outside a stage's own guard, or in a thread of the program's own) ends the process as the
// critical-error exit does, with "Critical error: out of memory" and status 1, never an abort or a
// wait for the writer's lock that the same thread holds. Any other exception that escapes still
// aborts. A little memory is set aside for the first failed allocation to give back, so that the
// exception and the failure's line can still be made. When that memory, or room for headroom bytes
// more (what must be free for what runs next; released again at once), cannot be had, the process
// ends at once with the same line. Called once, at start-up, before anything allocates.
void endOutOfMemoryAsCriticalError(std::size_t headroom = 0);

}  // namespace kelvaro
