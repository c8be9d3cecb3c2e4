// The console's three waits: how long each waits, whether it shows the screen first, and
// how each ends when keys are already waiting, without a presenter, when a stop is asked
// for, when the display was closed and when a notice for a moment goes by itself.
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "console/program_end.h"
#include "support/scripted_console.h"

namespace dq {
namespace {

using testing::ScriptedConsole;

enum class Wait { forInput, forMoreInput, keepingKeys };
enum class Stop { none, asked, endsProgram };

TEST(ConsoleWaits, EachWaitsAsLongAsItsOwnRulesSay) {
  struct Case {
    const char* name;
    Wait wait;
    double seconds;
    bool headless = false;
    bool keyWaiting = false;
    Stop stop = Stop::none;
    bool closed = false;
    double noticeSeconds = 0;  // a notice for a moment shown before the wait; 0: none
    // What comes of it: the seconds the clock moved on, the screens shown, the exit status
    // of the ProgramEnd it throws (-1: none).
    double waited = 0;
    int presents = 0;
    int exitStatus = -1;
  };
  const Case cases[] = {
      {"for input", Wait::forInput, 5, false, false, Stop::none, false, 0, 5, 1},
      {"for more input", Wait::forMoreInput, 5, false, false, Stop::none, false, 0, 5, 1},
      {"keeping keys", Wait::keepingKeys, 5, false, false, Stop::none, false, 0, 5, 1},
      // A key already waiting ends only the wait for input, before the screen is shown.
      {"for input, a key waiting", Wait::forInput, 5, false, true, Stop::none, false, 0, 0, 0},
      {"for more input, a key waiting", Wait::forMoreInput, 5, false, true, Stop::none, false, 0, 5,
       1},
      {"keeping keys, a key waiting", Wait::keepingKeys, 5, false, true, Stop::none, false, 0, 5,
       1},
      {"keeping keys, no time", Wait::keepingKeys, 0, false, false, Stop::none, false, 0, 0, 1},
      // Without a presenter each sleeps, but a wait for a key that cannot come ends the
      // program.
      {"headless for input", Wait::forInput, 5, true, false, Stop::none, false, 0, 5, 0},
      {"headless for a key", Wait::forInput, -1, true, false, Stop::none, false, 0, 0, 0, 1},
      {"headless for a key, a key waiting", Wait::forInput, -1, true, true, Stop::none, false, 0, 0,
       0},
      {"headless for more input", Wait::forMoreInput, 5, true, false, Stop::none, false, 0, 5, 0},
      {"headless keeping keys", Wait::keepingKeys, 5, true, false, Stop::none, false, 0, 5, 0},
      // A stop ends the pause at once; the other waits are left to the presenter.
      {"keeping keys, a stop", Wait::keepingKeys, 5, false, false, Stop::asked, false, 0, 0, 0},
      {"headless keeping keys, a stop", Wait::keepingKeys, 5, true, false, Stop::asked, false, 0, 0,
       0},
      {"for input, a stop", Wait::forInput, 5, false, false, Stop::asked, false, 0, 5, 1},
      {"for more input, a stop", Wait::forMoreInput, 5, false, false, Stop::asked, false, 0, 5, 1},
      // A stop that ends the program, or a closed display, ends it before any wait.
      {"for input, the program stopped", Wait::forInput, 5, false, false, Stop::endsProgram, false,
       0, 0, 0, 1},
      {"for more input, the program stopped", Wait::forMoreInput, 5, false, false,
       Stop::endsProgram, false, 0, 0, 0, 1},
      {"keeping keys, the program stopped", Wait::keepingKeys, 5, false, false, Stop::endsProgram,
       false, 0, 0, 0, 1},
      {"for input, closed", Wait::forInput, 5, false, true, Stop::none, true, 0, 0, 1, 130},
      {"for more input, closed", Wait::forMoreInput, 5, false, false, Stop::none, true, 0, 0, 1,
       130},
      {"keeping keys, closed", Wait::keepingKeys, 5, true, false, Stop::none, true, 0, 0, 0, 130},
      // A notice that goes by itself cuts the waits for input short; the pause goes on.
      {"for input, a notice", Wait::forInput, 5, false, false, Stop::none, false, 1, 1, 1},
      {"for a key, a notice", Wait::forInput, -1, false, false, Stop::none, false, 1, 1, 1},
      {"for more input, a notice", Wait::forMoreInput, 5, false, false, Stop::none, false, 1, 1, 1},
      {"keeping keys, a notice", Wait::keepingKeys, 5, false, false, Stop::none, false, 1, 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole t;
    Console& console = t.console;
    if (c.noticeSeconds > 0) showMomentNotice(console, 25, "a moment", 15, c.noticeSeconds);
    if (c.headless) console.presenter = nullptr;
    if (c.keyWaiting) t.typeAhead({"k"});
    Cancellation stop;
    console.stop = &stop;
    if (c.stop != Stop::none) stop.request(65);
    console.stopEndsProgram = c.stop == Stop::endsProgram;
    console.keyboard.closeRequested = c.closed;
    int exitStatus = -1;
    try {
      switch (c.wait) {
        case Wait::forInput:
          waitForInput(console, c.seconds);
          break;
        case Wait::forMoreInput:
          waitForMoreInput(console, c.seconds);
          break;
        case Wait::keepingKeys:
          sleepKeepingKeys(console, c.seconds);
          break;
      }
    } catch (const ProgramEnd& end) {
      exitStatus = end.exitStatus;
    }
    EXPECT_EQ(exitStatus, c.exitStatus);
    EXPECT_DOUBLE_EQ(t.clock.monotonicSeconds(), c.waited);
    EXPECT_EQ(t.presenter.presents, c.presents);
    // Every wait keeps the keys typed; a close empties the keyboard.
    EXPECT_EQ(console.keyboard.keys.size(), c.keyWaiting && !c.closed ? 1u : 0u);
  }
}

// The pause counts the time the screen takes to show: it ends when its seconds are over,
// however slow the display, while the waits for input wait their seconds after it.
TEST(ConsoleWaits, ThePauseEndsOnTimeHoweverLongTheScreenTakesToShow) {
  for (Wait wait : {Wait::forInput, Wait::forMoreInput, Wait::keepingKeys}) {
    ScriptedConsole t;
    t.presenter.onPresent = [&t] { t.clock.advance(1); };
    printText(t.console, "changed");
    if (wait == Wait::forInput) waitForInput(t.console, 5);
    if (wait == Wait::forMoreInput) waitForMoreInput(t.console, 5);
    if (wait == Wait::keepingKeys) sleepKeepingKeys(t.console, 5);
    EXPECT_DOUBLE_EQ(t.clock.monotonicSeconds(), wait == Wait::keepingKeys ? 5 : 6);
  }
}

}  // namespace
}  // namespace dq
