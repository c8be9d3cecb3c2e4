#pragma once
// "dq2270 diff A B": two waveform files compared point by point in volts, each with its
// own scale factors and ground level, and whether they agree within a tolerance, as an
// exit status a production check can test.
#include "app/command_line.h"

namespace dq {

// Prints max_abs_diff, its index and rms_diff over the 512 points (B minus A), as text or
// with --json as one object. Exit 0 when max_abs_diff <= --tolerance VOLTS (default 0),
// 1 when larger, and 2 for every kind of trouble (bad arguments, a file that cannot be
// read or is not a waveform file, records of other time scales), so that 1 always means
// outside the tolerance.
int runDiff(const CommandLine& options);

}  // namespace dq
