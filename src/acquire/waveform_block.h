#pragma once
// The binary waveform block: an acquisition command to the mainframe, the completion wait,
// the 3-byte header, 1024 data bytes (512 samples, high-order byte first) and the trailer.
#include <string_view>

#include "program/program_state.h"
#include "session/transfer.h"

namespace dq {

// Exchanges the two bytes of every sample in place.
void swapSampleBytes(RawWaveform& waveform);

// Sends the command to the mainframe (96 + secondaryAddress), waits for completion and
// reads the block into waveform; sets transferStatus. On any failure, a data part of fewer
// than 1024 bytes included, the error line "GPIB error reading waveform, IBSTA=$..." is
// shown and waveform keeps its contents. The outcome: the first failure reported on the
// way (the command's write, the wait, the header's read, or the block's own line).
Outcome readWaveformBlock(Program& program, std::string_view command);

}  // namespace dq
