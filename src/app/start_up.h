#pragma once
// Start-up: the defaults of the program state, opening the digitizer, the first command,
// then the main menu.
#include "program/program_state.h"
#include "session/transfer.h"

namespace dq {

inline constexpr const char* kFirstCommand = "opc on;XYZ ATC";

// Sets the start-up fields, the addresses to the given ones; called by startUp and by
// tests.
void setStartUpDefaults(ProgramState& state, DeviceAddresses addresses = {});
// The start-up steps before the menu: the defaults (with program.startAddresses), the
// device opened (ibfind, ibpad, ibsad of the mainframe, ibclr) and the first command.
// The commands for scripts open the digitizer with it too. Nothing tests a result on the
// way; the outcome is the first command's.
Outcome openDigitizer(Program& program);
// Runs the start-up steps and enters the main menu, which returns only by ending the
// program.
void startUp(Program& program);

}  // namespace dq
