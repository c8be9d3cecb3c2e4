/*
 * Runs the program's start under a trap that turns an escaped exception into an error number,
 * shows it on a full screen and starts again after a key. ProgramEnd is the exception that passes
 * through, since it is how the program is left. The start function is called anew each time, so it
 * must cope with whatever state the abandoned run left in the Program.
 */
#include "app/error_screen.h"

#include <new>
#include <stdexcept>
#include <string>

#include "app/start_up.h"
#include "console/console.h"
#include "console/number_text.h"
#include "console/program_end.h"
#include "platform/unexpected_error.h"

namespace dq {

void unexpectedErrorScreen(Program& program, std::int16_t errorNumber) {
  Console& console = program.console;
  // The error may have interrupted anything, so the mode, the contents and line editing are set
  // before the first text is printed.
  setTextMode(console);
  clearScreen(console);
  console.screen.lineEditing = false;
  printText(console, "Unexpected Error #");
  printLine(console, formatInteger(errorNumber) + " ");
  printLine(console, "");
  printLine(console, "Please try to document the sequence of operations and conditions");
  printLine(console, "which led to this error.  This information is extremely valuable");
  printLine(console, "in trying to correct programming problems.");
  printLine(console, "");
  printLine(console, "Address comments, suggestions, examples and questions to:");
  printLine(console, "");
  for (const char* line : kContactLines) printLine(console, line);
  printLine(console, "");
  printLine(console, "Thank you for your patience and assistance.");
  printText(console, "Press any key to restart the program...");
  // Keys typed before the screen appeared do not restart; lastKey is left as it was.
  while (!pollKey(console).empty()) {
  }
  for (;;) {
    // Polling comes before waiting, so a key that is already there is not missed. The poll also
    // takes the key, so the restarted program does not receive it.
    if (!pollKey(console).empty()) return;
    waitForInput(console, -1);
  }
}

namespace {

// The error number of a failure that arrives as a C++ exception.
std::int16_t errorNumberOf(std::exception_ptr failure) {
  try {
    // Throwing the stored exception again lets the handlers sort it by type. The std::exception
    // handler must stay last, because the standard types above it derive from it and would
    // otherwise all get its number.
    std::rethrow_exception(failure);
  } catch (const UnexpectedError& e) {
    return e.errorNumber;
  } catch (const std::bad_alloc&) {
    return error::outOfMemory;
  } catch (const std::length_error&) {
    return error::outOfStringSpace;
  } catch (const std::overflow_error&) {
    return error::overflow;
  } catch (const std::range_error&) {
    return error::overflow;
  } catch (const std::domain_error&) {
    return error::illegalFunctionCall;
  } catch (const std::out_of_range&) {
    return error::illegalFunctionCall;
  } catch (const std::exception&) {
    return error::illegalFunctionCall;
  }
}

}  // namespace

void runWithRestartTrap(Program& program, const std::function<void()>& start) {
  for (;;) {
    std::exception_ptr failure;
    try {
      start();
      return;
    } catch (const ProgramEnd&) {
      // This handler must come before the catch-all, or leaving the program would show the error
      // screen and restart it.
      throw;
    } catch (...) {
      failure = std::current_exception();
    }
    // Runs outside the try, so an exception thrown by the screen itself leaves this function
    // instead of being trapped again.
    unexpectedErrorScreen(program, errorNumberOf(failure));
  }
}

void runWithRestartTrap(Program& program) {
  // The start-up ends in the main menu, which never returns.
  for (;;) runWithRestartTrap(program, [&program] { startUp(program); });
}

}  // namespace dq
