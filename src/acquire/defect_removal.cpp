#include "acquire/defect_removal.h"

#include "console/console.h"
#include "session/completion_poll.h"
#include "session/transfer.h"

namespace dq {

Outcome runDefectRemoval(Program& program) {
  Outcome outcome;
  printLine(program.console, "");
  printText(program.console, "Removing any defects from DQ2270 CRT");
  selectUnit(program, InstrumentUnit::mainframe, 0);
  outcome.note(sendCommand(program, "DIG DEF,1024;DEF ON"));
  // The dots follow the message; the steps after the wait run however it ended.
  outcome.note(pollUntilDone(program).transfer);
  outcome.note(sendCommand(program, "XYZ ATC;DIG DAT;ATC"));
  return outcome;
}

Outcome initializeDigitizer(Program& program) {
  Outcome outcome = runDefectRemoval(program);
  outcome.note(sendCommand(program, "XYZ ATC"));
  return outcome;
}

}  // namespace dq
