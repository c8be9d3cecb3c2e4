#pragma once
// "dq2270 poll": the serial poll of the three units as menu choice 2 makes it, printed as
// one line per unit or as one JSON object.
#include "app/command_line.h"
#include "app/command_session.h"

namespace dq {

// Reads the command's arguments (options.command) into its work.
PreparedCommand preparePollCommand(const CommandLine& options);

}  // namespace dq
