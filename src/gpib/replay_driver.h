#pragma once
// The replay backend (--gpib replay:TRACE): one recorded run of a driver trace answers
// every call as the instrument did. Each call must be the run's next call, by name and
// arguments; it then gives what the recorded call gave (the bytes read, the status words,
// the cause, the descriptor, the serial-poll byte of a poll that succeeded).
//
// Serial polls follow the program's own waits: a call other than a poll skips the
// recorded polls still ahead of it, and a poll after the last of a row of recorded polls,
// where no poll follows, gets that last poll's answer again.
//
// A call that the run does not have, or one past its end, is a divergence: the replay
// fails that call and every later one (ERR, nothing read) and requests the stop it
// watches (watchStop), once, with kReplayLeftTheRun as its reason. When the driver goes,
// standard error gets one line: the divergence ("TRACE:LINE: expected CALL, got CALL"),
// or the recorded calls left unused.
#include <memory>
#include <string>

#include "gpib/driver.h"
#include "gpib/trace_reader.h"

namespace dq {

// The reason of the stop a replay requests: above every signal's number.
inline constexpr int kReplayLeftTheRun = 65;

std::unique_ptr<GpibDriver> makeReplayDriver(std::string traceName, TraceRun run);

}  // namespace dq
