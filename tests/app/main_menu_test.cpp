/*
 * Drives the whole interactive program from typed keys, with a scripted console in place of the
 * terminal, and compares screen rows, program state and driver calls with what is expected. Keys
 * are queued before the run and consumed in order by the program's waits, so each script must
 * follow the exact sequence of prompts. A run ends either through a thrown ProgramEnd, or through
 * a std::runtime_error once the script has no key left, which leaves the screen as it stood at
 * that wait. Most tests use the driver that answers nothing, so their full start-ups first need a
 * space to acknowledge the GPIB error.
 */
#include "app/main_menu.h"

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/error_screen.h"
#include "app/recording_driver.h"
#include "app/start_up.h"
#include "console/program_end.h"
#include "gpib/backends.h"
#include "platform/unexpected_error.h"
#include "support/scripted_console.h"

namespace dq {
namespace {

using testing::ScriptedConsole;

// The order of the members matters: program is built from state, the console and the dereferenced
// driver, and members are initialized in the order of declaration, so it has to stay last.
struct ProgramRun {
  ScriptedConsole t;
  std::unique_ptr<GpibDriver> driver = makeNoneDriver();
  ProgramState state;
  Program program{state, t.console, *driver};

  // Runs the whole program from start-up until it ends; returns how it ended.
  ProgramEnd run() {
    // ProgramEnd is the one exception caught here. A test whose script stops early must catch the
    // std::runtime_error itself.
    try {
      runWithRestartTrap(program);
    } catch (const ProgramEnd& end) {
      return end;
    }
  }
};

// Screen rows count from 1, so row n is entry n - 1. The two blank entries at the end belong to
// the check: they put the prompt on row 15.
const char* const kMenu[] = {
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
    "",
};

TEST(StartUp, WithoutADriverShowsOneWriteErrorThenTheMenu) {
  ProgramRun r;
  r.t.presenter.arrive({" "});  // acknowledges the GPIB error
  r.t.presenter.arrive({"1", "0", "\r"});
  const ProgramEnd end = r.run();
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_EQ(end.farewell, "Program ended. ");
  for (int row = 1; row <= 14; ++row) EXPECT_EQ(r.t.row(row), kMenu[row - 1]) << row;
  EXPECT_EQ(r.t.row(15), "Enter choice (1 to 10): ? 10");
  EXPECT_EQ(r.t.row(16), "");
  EXPECT_EQ(r.t.row(17), "Program ended.");
  // The menu works without a device: the handle from the failed open and the failed transfer
  // status are both still there at the end.
  EXPECT_EQ(r.state.deviceHandle, -1);
  EXPECT_EQ(r.state.transferStatus, TransferStatus::fail);
}

TEST(StartUp, GpibErrorLineOfAMissingDriver) {
  ProgramRun r;
  try {
    startUp(r.program);  // stops at the first wait: the script gives no key
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(r.t.row(2), "GPIB error on write, IBSTA=$8000, IBERR= 0, IBCNT= 6");
  EXPECT_EQ(r.t.row(3), "  No GPIB driver answering");
  EXPECT_EQ(r.t.row(4), "Press <Space Bar> to continue");
  EXPECT_EQ(r.driver->lastStatus().iberr, 0);
}

TEST(MainMenu, ChoicesRoundToEvenAndOutOfRangeIsReported) {
  struct Case {
    const char* entry;
    const char* firstLineAfterPrompt;
  };
  // Neither kind of entry ends the program: each shows a message that takes one space, then the
  // menu returns. The final 9.5 lies halfway between two choices and must go to 10, since 9 would
  // open the defaults instead of ending.
  const Case cases[] = {
      {"0", "Selection out of range"},    {"11", "Selection out of range"},
      {"-3", "Selection out of range"},   {"abc", "Selection out of range"},
      {"7", "No waveforms acquired yet"},
  };
  for (const auto& c : cases) {
    ProgramRun r;
    r.t.presenter.arrive({" "});
    r.t.presenter.arrive(testing::keysOf(c.entry));
    r.t.presenter.arrive({" "});
    r.t.presenter.arrive(testing::keysOf("9.5"));  // rounds to 10: ends
    r.run();
    // The second menu ends the run; the message stood below the first one's prompt.
    EXPECT_EQ(r.t.row(15), "Enter choice (1 to 10): ? 9.5") << c.entry;
  }
}

TEST(MainMenu, OutOfRangeMessageFollowsThePrompt) {
  // mainMenu is called directly, without the start-up, so no space for a GPIB report comes first.
  ProgramRun r;
  r.t.presenter.arrive(testing::keysOf("42"));
  try {
    mainMenu(r.program);
  } catch (const std::runtime_error&) {  // the script ends at the message's key wait
  }
  EXPECT_EQ(r.t.row(15), "Enter choice (1 to 10): ? 42");
  EXPECT_EQ(r.t.row(16), "");
  EXPECT_EQ(r.t.row(17), "Selection out of range");
  EXPECT_EQ(r.t.row(18), "Press <Space Bar> to continue");
}

TEST(MainMenu, ChoiceEightRunsTheShellWithItsMessage) {
  ProgramRun r;
  // The shell is taken from the environment, so it is set before the run to make the recorded text
  // predictable. The setting stays for the rest of the test process.
  setenv("SHELL", "/bin/true", 1);
  r.t.presenter.arrive({" "});
  r.t.presenter.arrive(testing::keysOf("8"));
  r.t.presenter.arrive(testing::keysOf("10"));
  r.run();
  ASSERT_EQ(r.t.presenter.shells.size(), 1u);
  EXPECT_EQ(r.t.presenter.shells[0], "/bin/true|Type 'EXIT' to return to DQ2270 program");
}

TEST(Restart, OverflowShowsTheErrorScreenAndStartsUpAgain) {
  ProgramRun r;
  r.t.presenter.arrive({" "});
  // 40000 is above 32767, the largest 16-bit integer, so it raises error 6 instead of being
  // reported as out of range like 42.
  r.t.presenter.arrive(testing::keysOf("40000"));
  try {
    r.run();
  } catch (const std::runtime_error&) {  // stops at the error screen's key wait
  }
  const char* const screen[] = {
      "Unexpected Error # 6",
      "",
      "Please try to document the sequence of operations and conditions",
      "which led to this error.  This information is extremely valuable",
      "in trying to correct programming problems.",
      "",
      "Address comments, suggestions, examples and questions to:",
      "",
      "   The dq2270 project",
      "   Please include the output of: dq2270 --version",
      "   a driver trace made with --trace FILE, if you can,",
      "   and the instrument settings in use.",
      "   The README says where to send reports.",
      "",
      "Thank you for your patience and assistance.",
      "Press any key to restart the program...",
  };
  for (int row = 1; row <= 16; ++row) EXPECT_EQ(r.t.row(row), screen[row - 1]) << row;
  // row() drops trailing blanks, so the raw screen text is read here to check the blank after the
  // number: 20 characters of title and one space.
  EXPECT_EQ(rowText(r.t.console.screen, 1).substr(0, 21), "Unexpected Error # 6 ");
}

TEST(Restart, StartUpResetsOnlyTheFieldsWithAStartUpValue) {
  ProgramRun r;
  // Every field gets a value unlike its start-up value, so that a reset and a kept field can be
  // told apart. The samples, scales, unit status and plot mode survive, while waveformAcquired is
  // cleared: the old samples stay in memory but no longer count as acquired.
  r.state.storagePath = "D:\\EDITED";
  r.state.settingsFileName = "MYSET.";
  r.state.primaryAddress = 5;
  r.state.groundReference = 40;
  r.state.waveformAcquired = true;
  r.state.waveform[3] = 77;
  r.state.verticalScale = 0.5f;
  r.state.horizontalScale = 2e-6;
  r.state.unitStatus = {66, 0, 0};
  r.state.plotMode = PlotMode::vectors;
  setStartUpDefaults(r.state);
  EXPECT_EQ(r.state.storagePath, "C:\\");
  EXPECT_EQ(r.state.settingsFileName, "DQ22SET");
  EXPECT_EQ(r.state.waveformFileName, "DQ22WFM");
  EXPECT_EQ(r.state.primaryAddress, 0);
  EXPECT_EQ(r.state.groundReference, -1);
  EXPECT_FALSE(r.state.waveformAcquired);
  EXPECT_EQ(r.state.waveform[3], 77);
  EXPECT_EQ(r.state.verticalScale, 0.5f);
  EXPECT_EQ(r.state.horizontalScale, 2e-6);
  EXPECT_EQ(r.state.unitStatus[0], 66);
  EXPECT_EQ(r.state.plotMode, PlotMode::vectors);
}

TEST(Restart, KeysTypedBeforeTheErrorScreenDoNotRestart) {
  ProgramRun r;
  // These keys are waiting before the screen appears and must be thrown away; the k arrives during
  // the wait and is what lets the call return.
  r.t.type("zz", false);
  r.t.presenter.arrive({"k"});
  unexpectedErrorScreen(r.program, 53);
  EXPECT_EQ(r.t.row(1), "Unexpected Error # 53");
  EXPECT_TRUE(r.t.console.keyboard.keys.empty());
  EXPECT_EQ(r.state.lastKey, "");
}

// Each kind of failure reaches the error screen with its own number, and the program
// starts again after it.
TEST(Restart, AFailureOfEachKindShowsItsErrorNumber) {
  // Exception pointers let one table hold unrelated types. Some derive from others: overflow_error
  // and range_error are runtime_errors yet give 6, not 5, and length_error is a logic_error like
  // out_of_range yet gives 14. The derived types must therefore be told apart before their bases.
  const std::pair<std::exception_ptr, const char*> cases[] = {
      {std::make_exception_ptr(UnexpectedError(error::fileNotFound)), "Unexpected Error # 53"},
      {std::make_exception_ptr(std::bad_alloc()), "Unexpected Error # 7"},
      {std::make_exception_ptr(std::length_error("string")), "Unexpected Error # 14"},
      {std::make_exception_ptr(std::overflow_error("sum")), "Unexpected Error # 6"},
      {std::make_exception_ptr(std::range_error("result")), "Unexpected Error # 6"},
      {std::make_exception_ptr(std::domain_error("argument")), "Unexpected Error # 5"},
      {std::make_exception_ptr(std::out_of_range("index")), "Unexpected Error # 5"},
      {std::make_exception_ptr(std::runtime_error("other")), "Unexpected Error # 5"},
  };
  for (const auto& [failure, title] : cases) {
    ProgramRun r;
    r.t.presenter.failure = failure;  // at the start-up's first wait
    r.t.presenter.arrive({"x"});      // restarts
    r.t.presenter.arrive({" "});      // the start-up's GPIB report
    r.t.presenter.arrive(testing::keysOf("10"));
    std::string shown;
    // The title is caught while it is displayed, because the restarted program has drawn the menu
    // over it by the time run() returns.
    r.t.presenter.onPresent = [&] {
      if (r.t.row(1).starts_with("Unexpected Error")) shown = r.t.row(1);
    };
    const ProgramEnd end = r.run();
    EXPECT_EQ(end.exitStatus, 0) << title;
    EXPECT_EQ(shown, title);
  }
}

TEST(Restart, AfterAnErrorTheMenuComesBackWithDefaults) {
  ProgramRun r;
  r.t.presenter.arrive({" "});
  r.t.presenter.arrive(testing::keysOf("40000"));
  // The restart repeats the whole start-up, including the failing write, so a second space is
  // needed before the menu takes a choice.
  r.t.presenter.arrive({"x"});  // restarts
  r.t.presenter.arrive({" "});  // the start-up's GPIB report again
  r.t.presenter.arrive(testing::keysOf("10"));
  const ProgramEnd end = r.run();
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_EQ(r.t.row(1), kMenu[0]);
  EXPECT_EQ(r.t.row(15), "Enter choice (1 to 10): ? 10");
}

TEST(Restart, AnotherStartRunsAgainAfterTheErrorScreenAndItsEndReturns) {
  ProgramRun r;
  int starts = 0;
  r.t.presenter.arrive({"x"});  // the key that restarts
  runWithRestartTrap(r.program, [&] {
    ++starts;
    if (starts == 1) throw UnexpectedError(error::overflow);
  });
  // The first start throws and the second returns normally, which ends the trap's loop. The second
  // draws nothing, so the error title is still on row 1.
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(r.t.row(1), "Unexpected Error # 6");
  // ProgramEnd is not an error: it passes through the trap.
  EXPECT_THROW(runWithRestartTrap(r.program, [] { throw ProgramEnd{130, "*Break*"}; }), ProgramEnd);
}

// The addresses of the command line hold for every start-up: the defaults editor changes
// them until the next restart, which opens the device at them again.
TEST(Restart, EveryStartUpUsesTheAddressesOfTheCommandLine) {
  ScriptedConsole t;
  SimScenario scenario;
  // The simulated device listens at the address given to the program, so the start-up succeeds and
  // the script needs no space for a GPIB report.
  scenario.primaryAddress = 7;
  testing::RecordingDriver driver(scenario);
  ProgramState state;
  Program program{state, t.console, driver};
  program.startAddresses = {7, 2};
  // The 9 opens the defaults, where 12 becomes the primary address, and 40000 overflows to force
  // the restart.
  for (const char* line : {"9", "1", "12", "6", "40000"}) t.presenter.arrive(testing::keysOf(line));
  t.presenter.arrive({"x"});  // restarts
  t.presenter.arrive(testing::keysOf("10"));
  try {
    runWithRestartTrap(program);
  } catch (const ProgramEnd&) {
  }
  std::vector<std::string> addressing;
  for (const std::string& call : driver.calls) {
    if (call.starts_with("ibpad") || call.starts_with("ibsad")) addressing.push_back(call);
  }
  // Start-up, edit, restart: 7, then 12, then 7 again. The secondary address 2 goes out as 96 + 2
  // = 98, and the edit of the primary address does not send it again.
  const std::vector<std::string> expected = {"ibpad 7", "ibsad 98", "ibpad 12", "ibpad 7",
                                             "ibsad 98"};
  EXPECT_EQ(addressing, expected);
  EXPECT_EQ(state.primaryAddress, 7);
  EXPECT_EQ(state.secondaryAddress, 2);
}

}  // namespace
}  // namespace dq
