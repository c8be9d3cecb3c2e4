#pragma once
// Menu choices 5 and 6: one ATC waveform, or a signal-averaged one, into memory with its
// scale factors.
#include <cstdint>

#include "console/program_state.h"

namespace dq {

// Divides every sample by the divisor, rounding halves to the even neighbour.
void divideSamples(RawWaveform& waveform, int divisor);

// True for the average counts the digitizer takes: 1, 2, 4, 8, 16, 32 and 64.
bool isAverageCount(std::int16_t count);

// Choice 5: scale factors, "MODE DIG;DIG DAT;ATC;READ ATC", samples halved.
void acquireAtcWaveform(Program& program);

// Choice 6: asks for the count (0 leaves), scale factors, "MODE DIG;DIG SA,n;READ SA",
// samples divided by the count, then "XYZ SA".
void acquireAveragedWaveform(Program& program);

}  // namespace dq
