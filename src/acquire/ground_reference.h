#pragma once
// Menu choice 4: define (from one grounded ATC record) or disable the ground reference
// level of the voltage readouts.
#include <cstdint>

#include "program/program_state.h"
#include "session/transfer.h"

namespace dq {

// The level of a ground record on the scale of a halved ATC waveform: the mean of samples
// 1 to 20, rounded, then halved and rounded, halves to the even neighbour each time.
std::int16_t groundLevel(const RawWaveform& record);

// Asks whether to use a ground reference. On a yes the vertical plug-in is grounded and
// the timebase put in "MOD PPA", a record is read and the level kept, and both plug-ins
// get their settings back; on a no the reference is disabled (-1). Shows the state in
// force and ends with "MODE DIG;DIG DAT;ATC;XYZ ATC". The outcome: the first failure
// reported.
Outcome configureGroundReference(Program& program);
// Choice 4 after its question: the answer true for a yes.
Outcome setGroundReference(Program& program, bool define);

}  // namespace dq
