#pragma once
// Command and response transfers with their status tests and error reports, and unit
// selection.
#include <string>
#include <string_view>

#include "gpib/driver.h"
#include "program/program_state.h"

namespace dq {

// A failure an action reported on the screen, as Program::failureLog keeps it: what
// failed in the words of the report ("GPIB error on write"), the status words and the
// driver's cause in words at that moment.
struct ReportedFailure {
  std::string what;
  StatusWords status;
  std::string cause;
};
// Keeps a failure in program.failureLog, when there is one.
void logFailure(Program& program, std::string_view what, const StatusWords& status,
                std::string_view cause);

// ibsad(deviceHandle, 96 + offset + unit); no status test.
void selectUnit(Program& program, InstrumentUnit unit, int offset);
// Writes the command to the selected unit; reports "GPIB error on write, IBSTA=$...".
void sendCommand(Program& program, std::string_view text);
// Reads one response into the caller's buffer in place; reports "GPIB error on read...".
void readResponse(Program& program, std::string& buffer);
// Shows prefix + hex ibsta + ", IBERR=" + iberr + ", IBCNT=" + ibcnt, under it the cause
// in words after two blanks (the driver's cause, else what the status words say), and
// waits for a key; then iberr := 0, and the driver's cause stays the one shown.
void reportGpibError(Program& program, std::string_view prefix);
// The error line itself, for tests and traces.
std::string gpibErrorLine(std::string_view prefix, const struct StatusWords& status);

}  // namespace dq
