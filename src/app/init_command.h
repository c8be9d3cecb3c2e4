#pragma once
// "dq2270 init": the defect removal of menu choice 3 with its completion wait, and the
// commands that follow it there.
#include "app/command_line.h"
#include "app/command_session.h"

namespace dq {

// Reads the command's arguments (options.command) into its work.
PreparedCommand prepareInitCommand(const CommandLine& options);

}  // namespace dq
