#include "acquire/defect_removal.h"

#include "console/console.h"
#include "session/completion_poll.h"
#include "session/transfer.h"

namespace dq {

void runDefectRemoval(Program& program) {
  printLine(program.console, "");
  printText(program.console, "Removing any defects from DQ2270 CRT");
  selectUnit(program, InstrumentUnit::mainframe, 0);
  sendCommand(program, "DIG DEF,1024;DEF ON");
  // The dots follow the message; the steps after the wait run however it ended.
  pollUntilDone(program);
  sendCommand(program, "XYZ ATC;DIG DAT;ATC");
}

void initializeDigitizer(Program& program) {
  runDefectRemoval(program);
  sendCommand(program, "XYZ ATC");
}

}  // namespace dq
