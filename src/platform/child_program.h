#pragma once
// Starting another program (the operator's shell, or a terminal emulator for it): looked
// for on PATH, started with no signals blocked and every signal this program handles or
// ignores back at its usual action, whatever was set up here; and waiting for it to end.
#include <sys/types.h>

#include <string>
#include <vector>

namespace dq {

struct StartedProgram {
  pid_t pid = -1;  // the child, or -1 when it could not be started
  int error = 0;   // why not (an errno value), when pid is -1
};

// Starts argv[0] with those arguments and this program's environment.
StartedProgram startProgram(const std::vector<std::string>& argv);

// Waits for the child to end (through interrupted waits) and returns its wait status.
int waitForProgram(pid_t pid);

}  // namespace dq
