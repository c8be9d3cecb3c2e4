#pragma once
// "dq2270 settings store FILE" and "dq2270 settings recall FILE": the three-line settings
// file of menu choice 1, byte for byte, at a path of the host.
#include "app/command_line.h"
#include "app/command_session.h"

namespace dq {

// Reads the command's arguments (options.command) into its work.
PreparedCommand prepareSettingsCommand(const CommandLine& options);

}  // namespace dq
