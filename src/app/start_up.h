#pragma once
// Start-up: the defaults of the program state, opening the digitizer, the first command,
// then the main menu.
#include "console/program_state.h"

namespace dq {

inline constexpr const char* kDeviceName = "ZARDEV1";
inline constexpr const char* kFirstCommand = "opc on;XYZ ATC";

// Sets the start-up fields and opens the device; called by startUp and by tests.
void setStartUpDefaults(ProgramState& state);
// Runs the start-up steps and enters the main menu, which returns only by ending the
// program.
void startUp(Program& program);

}  // namespace dq
