/*
 * Shows the menu, reads a number and runs the matching action, in a loop that has no exit of its
 * own. Choice 10 leaves it by throwing ProgramEnd, which passes through mainMenu to whoever runs
 * the program. Actions share their settings through program.state, and a notice left in
 * program.menuNotice appears the next time the menu is drawn.
 */
#include "app/main_menu.h"

#include "acquire/acquisition.h"
#include "acquire/defect_removal.h"
#include "acquire/ground_reference.h"
#include "app/command_line.h"
#include "app/graph_records.h"
#include "console/console.h"
#include "console/program_end.h"
#include "console/prompts.h"
#include "console/screen_notice.h"
#include "display/graph_preparation.h"
#include "session/completion_poll.h"
#include "storage/defaults_editor.h"
#include "storage/settings_store.h"
#include "storage/waveform_save.h"

namespace dq {
namespace {

// The second row must stay empty, since mainMenu writes its notice over it.
constexpr const char* kMenuRows[] = {
    "                         *** DQ2270 MAIN MENU ***",
    "",
    " 1. Store/Recall DQ2270/Vert & Timebase pluggin settings",
    " 2. Serial poll",
    " 3. Initialize DQ22 (defect removal)",
    " 4. Enable/Disable ground reference",
    " 5. Acquire ATC waveform to memory",
    " 6. Acquire averaged waveform to memory",
    " 7. Graph waveform from memory with cursor measurements",
    " 8. DOS Shell",
    " 9. View/Edit program defaults",
    "10. Exit program",
    "",
};

// The farewell is both printed and carried in the exception: the screen may vanish when the
// display is given back, and the catcher then needs the text to print it again. The refresh comes
// first because nothing is drawn here after the throw.
[[noreturn]] void endProgram(Program& program) {
  printLine(program.console, "");
  printLine(program.console, "Program ended. ");
  refresh(program.console);
  throw ProgramEnd{0, "Program ended. "};
}

}  // namespace

// Choices that return an Outcome pass it on; the others, an out-of-range number included, break
// out and give a default one.
Outcome dispatchChoice(Program& program, int choice) {
  ProgramState& state = program.state;
  // The order of comparison is 10 first, then 1 to 9.
  if (choice == 10) endProgram(program);
  switch (choice) {
    case 1:
      return storeRecallSettings(program, state.settingsFileName);
    case 2:
      return pollUnitStatus(program);
    case 3:
      return initializeDigitizer(program);
    case 4:
      return configureGroundReference(program);
    case 5:
      return acquireAtcWaveform(program);
    case 6:
      return acquireAveragedWaveform(program);
    case 7:
      // The actions are built anew for each graph, so the history they step through starts from
      // the record in memory at this moment.
      prepareGraph(program, graphActions(program, program.historyDirectory));
      break;
    case 8:
      runDosShell(program, "DQ2270 program");
      break;
    case 9:
      editProgramDefaults(program, state.primaryAddress, state.secondaryAddress, state.storagePath,
                          state.waveformFileName, state.settingsFileName);
      break;
    default:
      showMessageAndWait(program.console, "Selection out of range");
      break;
  }
  return {};
}

void mainMenu(Program& program) {
  Console& console = program.console;
  for (;;) {
    setTextMode(console);
    clearScreen(console);
    for (const char* row : kMenuRows) printLine(console, row);
    if (!program.menuNotice.empty()) {
      // On the menu's empty second row, until the next key.
      showNotice(console, 2, program.menuNotice, console.screen.colour);
      // Cleared once shown, or the same notice would come back with every menu.
      program.menuNotice.clear();
    }
    const int choice = promptInteger(console, "Enter choice (1 to 10)");
    // The reports showed every failure already; the menu comes back whatever the outcome.
    (void)dispatchChoice(program, choice);
  }
}

}  // namespace dq
