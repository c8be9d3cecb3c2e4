#pragma once
// The interactive program: the drives, the GPIB backend and the display the command line
// chose, the start-up and the menu under the restart trap, and the farewell after the
// display is given back.
#include "app/command_line.h"

namespace dq {

// Runs the program until it ends; the exit status.
int runInteractive(const CommandLine& options);

}  // namespace dq
