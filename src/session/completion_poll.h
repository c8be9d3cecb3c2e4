#pragma once
// The serial-poll status byte: waiting for the selected unit to report completion, and the
// status poll of the three units (menu choice 2).
#include <cstdint>

#include "program/program_state.h"
#include "session/transfer.h"

namespace dq {

// How a completion wait ended.
enum class CompletionWait {
  completed,  // a completion byte arrived
  cancelled,  // the operator pressed Esc, or the program was asked to stop
  abandoned,  // three failed polls in a row, or the time limit a caller asked for
};

// 2, 18, 66 and 82 (0x02 with any of 0x10 and 0x40) report a finished operation.
bool isCompletionByte(std::int16_t statusByte);

// How a completion wait ended, and as what transfer: when it ended without completion,
// the failure it reported (the status words and cause of the failed polls, or those of a
// timed-out transfer when the wait itself gave up).
struct CompletionResult {
  CompletionWait end = CompletionWait::completed;
  TransferResult transfer;
};

// Serial-polls the selected unit until it reports completion, printing a dot and pausing
// 0.1 s after each poll that does not. The wait has no time limit unless the caller asks
// for one in program.completionTimeLimit (a single-shot trigger or a long average may take
// minutes); it ends on Esc, on a stop the program was asked for, or after three failed
// polls in a row: then the operator is told, the device is cleared so that it stops, and
// the program's record of the last transfer holds the status words of a timed-out
// transfer, which a following report shows.
CompletionResult pollUntilDone(Program& program);

// Polls the mainframe, vertical and timebase units at 96, 97 and 98 into unitStatus,
// reports each failed poll, and shows the three status bytes; the first failed poll as
// the outcome.
Outcome pollUnitStatus(Program& program);

}  // namespace dq
