// Standard error as a small pipe whose reader stops for a while, as a pager or a terminal paused by
// its user does, for a death test's body.
#pragma once

#include <chrono>
#include <functional>

namespace testSupport {

// Runs body in a child process whose standard error is a pipe that holds one page, read only after
// pause and copied as it comes to this process's standard error. Ends this process, once the child
// has ended and the pipe is drained, with the child's exit status (128 and the number of the signal
// that ended it); a child still running after limit is killed first.
[[noreturn]] void behindSlowReader(std::chrono::milliseconds pause,
                                   const std::function<void()>& body,
                                   std::chrono::seconds limit = std::chrono::seconds(30));

}  // namespace testSupport
