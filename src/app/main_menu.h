#pragma once
// The main menu, the program's one loop, and choice 8's shell.
#include <functional>
#include <string>

#include "program/program_state.h"
#include "session/transfer.h"

namespace dq {

// Shows the menu, runs the chosen action and comes back; ends the program on choice 10.
[[noreturn]] void mainMenu(Program& program);
// Runs one choice, as the menu does after reading it; its outcome (the action's reports
// have shown its failures on the screen already).
Outcome dispatchChoice(Program& program, int choice);
// Choice 8: the operator's shell, with the message before it.
void runDosShell(Program& program, const std::string& programName);

}  // namespace dq
