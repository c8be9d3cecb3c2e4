#pragma once
// The serial-poll status byte: waiting for the selected unit to report completion, and the
// status poll of the three units (menu choice 2).
#include <cstdint>

#include "program/program_state.h"

namespace dq {

// How a completion wait ended.
enum class CompletionWait {
  completed,  // a completion byte arrived
  cancelled,  // the operator pressed Esc
  abandoned,  // three failed polls in a row, or the time limit a caller asked for
};

// 2, 18, 66 and 82 (0x02 with any of 0x10 and 0x40) report a finished operation.
bool isCompletionByte(std::int16_t statusByte);

// Serial-polls the selected unit until it reports completion, printing a dot and pausing
// 0.1 s after each poll that does not. The wait has no time limit unless the caller asks
// for one in program.completionTimeLimit (a single-shot trigger or a long average may take
// minutes); it ends on Esc or after three failed polls in a row: then the operator is told
// (and the failure logged), the device is cleared so that it stops, and the status
// words and transferStatus are left as after a timed-out transfer.
CompletionWait pollUntilDone(Program& program);

// Polls the mainframe, vertical and timebase units at 96, 97 and 98 into unitStatus,
// reports each failed poll, and shows the three status bytes.
void pollUnitStatus(Program& program);

}  // namespace dq
