#pragma once
// "dq2270 poll": the serial poll of the three units as menu choice 2 makes it, printed as
// one line per unit or as one JSON object.
#include "app/command_line.h"

namespace dq {

int runPollCommand(const CommandLine& options);

}  // namespace dq
