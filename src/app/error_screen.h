#pragma once
// The unexpected-error screen and the restart trap.
#include <cstdint>
#include <functional>

#include "program/program_state.h"

namespace dq {

// Five contact lines shown on the error screen, each beginning with three blanks.
inline constexpr const char* kContactLines[5] = {
    "   The dq2270 project",
    "   Please include the output of: dq2270 --version",
    "   a driver trace made with --trace FILE, if you can,",
    "   and the instrument settings in use.",
    "   The README says where to send reports.",
};

// Shows the screen for the error number and waits for a key typed after it appeared.
void unexpectedErrorScreen(Program& program, std::int16_t errorNumber);

// Runs start-up and the main menu under the trap: an unexpected error anywhere abandons
// what was going on, shows the error screen and starts up again. Returns only by the
// ProgramEnd exception (choice 10, Ctrl+C).
[[noreturn]] void runWithRestartTrap(Program& program);
// The same trap around another start: an unexpected error shows the error screen and
// runs start again. Returns when start returns; ProgramEnd passes through.
void runWithRestartTrap(Program& program, const std::function<void()>& start);

}  // namespace dq
