#pragma once
// The interactive program: the drives, the GPIB backend and the display the command line
// chose, the start-up and the menu under the restart trap, and the farewell after the
// display is given back.
#include <functional>
#include <optional>

#include "app/command_line.h"
#include "gpib/driver.h"
#include "platform/files/dos_path.h"
#include "program/program_state.h"

namespace dq {

// The drives of the program: the default mapping with the --drive mappings on top; none,
// after one line on standard error, when a mapped directory does not exist.
std::optional<DriveMap> mappedDrives(const CommandLine& options);

// Runs the program until it ends; the exit status.
int runInteractive(const CommandLine& options);

// Shows the program on the display the options choose and runs it under the restart trap
// (from start, or from the start-up when start is empty) until it ends; then gives the
// display back, writes the farewell and lists the F12 pictures. The exit status: 1 when no
// display could be opened.
int runOnScreen(const CommandLine& options, DriveMap& drives, GpibDriver& driver,
                const std::function<void(Program&)>& start);

}  // namespace dq
