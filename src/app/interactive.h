#pragma once
// The interactive program: the drives, the GPIB backend and the display the command line
// chose, the start-up and the menu under the restart trap, and the farewell after the
// display is given back.
#include <optional>

#include "app/command_line.h"
#include "platform/dos_path.h"

namespace dq {

// The drives of the program: the default mapping with the --drive mappings on top; none,
// after one line on standard error, when a mapped directory does not exist.
std::optional<DriveMap> mappedDrives(const CommandLine& options);

// Runs the program until it ends; the exit status.
int runInteractive(const CommandLine& options);

}  // namespace dq
