// The run's backstop: a deadline just past the longest run that the stages' own time limits allow,
// for what the platform reads or waits on by itself where no limit of a stage reaches. It covers
// the stages that wait on the network and the platform, up to the decoded record; not the report.
#pragma once

#include <chrono>
#include <cstdint>

namespace kelvaro {

// The run's deadline for the DNS time-out and the RDAP time-out, both in seconds: each of the two
// DNS stages may take at most seven time-outs (the server's name looked up; over UDP an attempt and
// its repetition; over TCP two rounds of connecting and exchanging; over DNS over HTTPS only three:
// the look-up, the request and the look-up for the rebuild), the RDAP request its one overall
// limit, and five seconds more for the work between them: 14 * dnsTimeout + rdapTimeout + 5. Zero
// (no deadline) when either time-out is zero, which means no limit at all.
[[nodiscard]] std::chrono::seconds runDeadline(std::int64_t dnsTimeout, std::int64_t rdapTimeout);

// Starts the watch (an alarm signal), on the thread that runs the stages: when limit passes before
// the watch is stopped, it writes "Critical error: " with the step that was still waiting (the
// last text given to runWaitingFor) and that the run outlived its limit, through checkFromSignal,
// and ends the process with status 1, also when that thread waits inside a write for the reader of
// standard error. A zero limit starts nothing. Called at most once.
void watchRunDeadline(std::chrono::seconds limit);

// Stops the watch: from now on the run waits on nothing that the deadline covers (the report, which
// may wait only on the reader of standard error, follows), and no alarm of the watch acts, one
// already due included. Safe when no watch was started.
void stopRunDeadline();

// Names what the run waits on from now on, in the run sequence's words for the stage ("can't
// finish DNS lookup"). The text must live until the process ends (a literal).
void runWaitingFor(const char* step);

}  // namespace kelvaro
