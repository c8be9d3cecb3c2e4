// Choice 8: the operator's shell, started through the presenter that shows the program.
#include <cerrno>
#include <cstdlib>

#include "app/main_menu.h"
#include "console/console.h"
#include "platform/unexpected_error.h"

namespace dq {

void runDosShell(Program& program, const std::string& programName) {
  Console& console = program.console;
  clearScreen(console);
  const std::string message = "Type 'EXIT' to return to " + programName;
  printLine(console, message);
  refresh(console);
  const char* shell = std::getenv("SHELL");
  const std::string command = (shell != nullptr && *shell != '\0') ? shell : "/bin/sh";
  if (console.presenter == nullptr) throw UnexpectedError(error::illegalFunctionCall);
  const ShellOutcome outcome = console.presenter->runShell(command, message);
  // The display was handed back and taken again: show the whole screen anew.
  console.presentedVersion = ~std::uint64_t{0};
  if (!outcome.started) {
    throw UnexpectedError(outcome.startErrno == ENOMEM ? error::outOfMemory
                                                       : error::illegalFunctionCall);
  }
}

}  // namespace dq
