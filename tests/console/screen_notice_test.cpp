// The one-row notice: it covers its row only, leaves the cursor and the colour of later
// text alone, and the next key puts the row back as it was, in text and graphics mode; a
// cleared screen forgets it.
#include "console/screen_notice.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "support/scripted_console.h"

namespace dq {
namespace {

using testing::ScriptedConsole;

TEST(ScreenNotice, TheNextKeyPutsBackTheTextRowItCovered) {
  ScriptedConsole t;
  Console& c = t.console;
  printLine(c, "first row");
  printLine(c, "a row with more text on it than the notice has");
  printText(c, "typing here");
  const ScreenModel before = c.screen;

  showNotice(c, 2, "Saved C:\\PICTURE.PNG", 15);
  EXPECT_EQ(rowText(c.screen, 2).substr(0, 47),
            std::string("Saved C:\\PICTURE.PNG") + " on it than the notice has ");
  EXPECT_EQ(rowText(c.screen, 1), rowText(before, 1));
  EXPECT_EQ(c.screen.cursorRow, 3);
  EXPECT_EQ(c.screen.cursorColumn, 12);
  EXPECT_EQ(c.screen.colour, before.colour);

  // A second notice replaces the first; the row under both comes back at the key.
  showNotice(c, 2, std::string(100, 'x'), 15);
  EXPECT_EQ(rowText(c.screen, 2), std::string(80, 'x'));
  EXPECT_EQ(c.screen.cursorRow, 3);
  t.typeAhead({"k"});
  EXPECT_EQ(pollKey(c), "k");
  EXPECT_EQ(c.screen.cells, before.cells);
  EXPECT_FALSE(c.notice.shown);
}

TEST(ScreenNotice, InGraphicsModeItsPixelsComeBackTooAndAClearedScreenForgetsIt) {
  ScriptedConsole t;
  Console& c = t.console;
  setGraphicsMode(c.screen);
  for (int x = 0; x < kPixelWidth; ++x) c.screen.pixel(x, 20) = 9;  // a line through row 2
  const ScreenModel before = c.screen;
  showNotice(c, 2, "Not saved: disk full (error 61)", 15);
  EXPECT_EQ(c.screen.at(2, 1).colour, 15);
  EXPECT_NE(c.screen.pixels, before.pixels);
  t.typeAhead({"k"});
  pollKey(c);
  EXPECT_EQ(c.screen.pixels, before.pixels);
  EXPECT_EQ(c.screen.cells, before.cells);

  showNotice(c, 2, "gone with the screen", 15);
  clearScreen(c);
  t.typeAhead({"k"});
  pollKey(c);
  EXPECT_EQ(rowText(c.screen, 2), std::string(80, ' '));
}

}  // namespace
}  // namespace dq
