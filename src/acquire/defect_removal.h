#pragma once
// Menu choice 3: the digitizer's CRT defect removal.
#include "program/program_state.h"
#include "session/transfer.h"

namespace dq {

// Starts the defect removal at the mainframe (secondary address 96, whatever the
// setting), waits for completion and sends "XYZ ATC;DIG DAT;ATC". The menu choice sends
// "XYZ ATC" afterwards.
Outcome runDefectRemoval(Program& program);

// Choice 3 as a whole: runDefectRemoval, then "XYZ ATC" whatever became of it. The
// outcome of either: the first failure reported.
Outcome initializeDigitizer(Program& program);

}  // namespace dq
