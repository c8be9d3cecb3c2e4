#pragma once
// Command and response transfers with their status tests and error reports, and unit
// selection.
#include <string>
#include <string_view>

#include "console/program_state.h"

namespace dq {

// ibsad(deviceHandle, 96 + offset + unit); no status test.
void selectUnit(Program& program, InstrumentUnit unit, int offset);
// Writes the command to the selected unit; reports "GPIB error on write, IBSTA=$...".
void sendCommand(Program& program, std::string_view text);
// Reads one response into the caller's buffer in place; reports "GPIB error on read...".
void readResponse(Program& program, std::string& buffer);
// Shows prefix + hex ibsta + ", IBERR=" + iberr + ", IBCNT=" + ibcnt and waits for a key;
// then iberr := 0.
void reportGpibError(Program& program, std::string_view prefix);
// The error line itself, for tests and traces.
std::string gpibErrorLine(std::string_view prefix, const struct StatusWords& status);

}  // namespace dq
