// F12 says what it did: a notice for a moment with the picture's name, or why it was not
// written; the picture itself is of the screen without the notice.
#include "app/screenshot_key.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/prompts.h"
#include "console/screen_notice.h"
#include "display/graph_screen.h"

namespace dq {
namespace {

using testing::ScriptedConsole;
using testing::TempDir;

// Runs in a directory of its own, since pictures go into the current directory.
struct InDirectory {
  std::filesystem::path previous = std::filesystem::current_path();
  explicit InDirectory(const std::filesystem::path& dir) { std::filesystem::current_path(dir); }
  ~InDirectory() { std::filesystem::current_path(previous); }
};

TEST(ScreenshotKey, TheNoticeNamesThePictureForAMomentAndThenTheScreenIsAsItWas) {
  TempDir temp;
  InDirectory here(temp.path);
  ScriptedConsole s;
  locateCursor(s.console, 25, 1);
  printText(s.console, "Enter choice (1 to 10): ? ");
  ScreenshotLog log;
  takeScreenshotWithNotice(s.console, log);
  ASSERT_EQ(log.written.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(temp.path / log.written[0]));
  EXPECT_EQ(s.row(25), "Picture saved as " + log.written[0]);
  // The cursor stays where the typed line goes on.
  EXPECT_EQ(s.console.screen.cursorRow, 25);
  EXPECT_EQ(s.console.screen.cursorColumn, 27);

  // A wait for a key (without a limit) wakes when the moment is over (the scripted
  // presenter would refuse a wait without a limit), and the row comes back.
  waitForInput(s.console, -1);
  EXPECT_TRUE(pollKey(s.console).empty());
  EXPECT_EQ(s.row(25), "Enter choice (1 to 10): ?");
}

TEST(ScreenshotKey, AKeyTakesTheNoticeAwaySooner) {
  TempDir temp;
  InDirectory here(temp.path);
  ScriptedConsole s;
  ScreenshotLog log;
  takeScreenshotWithNotice(s.console, log);
  EXPECT_NE(s.row(25), "");
  s.type("x", false);
  EXPECT_EQ(pollKey(s.console), "x");
  EXPECT_EQ(s.row(25), "");
}

// F12 pressed again and again (as tests read the screen) pictures the program's screen,
// never an earlier picture's notice; a notice until the next key (S in the graph) lies
// under the moment's and comes back after it.
TEST(ScreenshotKey, PicturesHoldNoEarlierPictureNoticeAndANoticeUnderneathComesBack) {
  TempDir temp;
  InDirectory here(temp.path);
  ScriptedConsole s;
  setGraphicsMode(s.console.screen);
  showNotice(s.console, kNoticeRow, "Saved C:\\DQ22WFM1.CSV", kNoticeColour);
  ScreenshotLog log;
  takeScreenshotWithNotice(s.console, log);
  EXPECT_EQ(s.row(kNoticeRow).rfind("Picture saved as ", 0), 0u) << s.row(kNoticeRow);
  const ScreenModel first = s.console.screen;
  takeScreenshotWithNotice(s.console, log);
  ASSERT_EQ(log.written.size(), 2u);
  // The moment is over: S's notice is there again, and the pictures showed it.
  s.clock.advance(kScreenshotNoticeSeconds);
  expireNotice(s.console);
  EXPECT_EQ(s.row(kNoticeRow), "Saved C:\\DQ22WFM1.CSV");
  EXPECT_NE(first.cells, s.console.screen.cells);
  EXPECT_EQ(testing::readFile(temp.path / log.written[0]),
            testing::readFile(temp.path / log.written[1]))
      << "the pictures differ: the second holds the first one's notice";
  // A key takes S's notice away as before.
  s.type("x", false);
  pollKey(s.console);
  EXPECT_EQ(s.row(kNoticeRow), "");
}

TEST(ScreenshotKey, AFailureSaysItsCauseAndTheGraphShowsItOnItsNoticeRow) {
  TempDir temp;
  // A current directory that was removed refuses every new file, even to root.
  const auto gone = temp.path / "gone";
  std::filesystem::create_directory(gone);
  InDirectory here(gone);
  std::filesystem::remove(gone);
  ScriptedConsole s;
  setGraphicsMode(s.console.screen);
  ScreenshotLog log;
  takeScreenshotWithNotice(s.console, log);
  EXPECT_TRUE(log.written.empty());
  EXPECT_EQ(s.row(kNoticeRow), "Picture not saved: path not found");
  EXPECT_EQ(s.console.screen.at(kNoticeRow, 1).colour, kNoticeColour);
}

}  // namespace
}  // namespace dq
