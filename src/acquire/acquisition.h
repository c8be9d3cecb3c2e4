#pragma once
// Menu choices 5 and 6: one ATC waveform, or a signal-averaged one, into memory with its
// scale factors.
#include <cstdint>

#include "program/program_state.h"
#include "session/transfer.h"

namespace dq {

// Divides every sample by the divisor, rounding halves to the even neighbour.
void divideSamples(RawWaveform& waveform, int divisor);

// True for the average counts the digitizer takes: 1, 2, 4, 8, 16, 32 and 64.
bool isAverageCount(std::int16_t count);

// The acquisition command of an ATC waveform.
inline constexpr std::string_view kAtcCommand = "MODE DIG;DIG DAT;ATC;READ ATC";

// Each acquisition's outcome is the first failure it reported.
// Choice 5: "Ready to acquire a DQ2270 ATC waveform" and a key, then takeAtcWaveform.
Outcome acquireAtcWaveform(Program& program);
// The ATC acquisition without its question: scale factors, "MODE DIG;DIG DAT;ATC;READ
// ATC", samples halved and marked as acquired (a failed read leaves the waveform, its
// factors and the mark as they were).
Outcome takeAtcWaveform(Program& program);

// Choice 6: asks for the count (0 leaves), then takeAveragedWaveform.
Outcome acquireAveragedWaveform(Program& program);
// The averaged acquisition of a count (isAverageCount) without its question: scale
// factors, "MODE DIG;DIG SA,n;READ SA", samples divided by the count, then "XYZ SA".
Outcome takeAveragedWaveform(Program& program, std::int16_t count);

}  // namespace dq
