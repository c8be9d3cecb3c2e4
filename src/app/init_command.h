#pragma once
// "dq2270 init": the defect removal of menu choice 3 with its completion wait, and the
// commands that follow it there.
#include "app/command_line.h"

namespace dq {

int runInitCommand(const CommandLine& options);

}  // namespace dq
