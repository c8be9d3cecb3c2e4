// Text output on the 80x25 grid: wrapping after column 80, scrolling at row 25, line ends.
#include "platform/screen_model.h"

#include <gtest/gtest.h>

#include <string>

namespace dq {
namespace {

// Drops the blanks that fill a row up to column 80, so an empty row compares equal to "".
std::string trimmed(const ScreenModel& screen, int row) {
  std::string text = rowText(screen, row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void printLine(ScreenModel& screen, const std::string& text) {
  putText(screen, text);
  lineEnd(screen);
}

TEST(ScreenModelText, ALineOfEightyCharactersAndALineEndMoveDownOneRow) {
  ScreenModel screen;
  printLine(screen, std::string(80, 'a'));
  printLine(screen, "next");
  // The 80th character leaves the wrap waiting. If it moved the cursor down at once, the line end
  // would add a second step and "next" would land on row 3.
  EXPECT_EQ(trimmed(screen, 1), std::string(80, 'a'));
  EXPECT_EQ(trimmed(screen, 2), "next");
  EXPECT_EQ(screen.cursorRow, 3);
  EXPECT_EQ(screen.cursorColumn, 1);
}

TEST(ScreenModelText, TextPastColumnEightyContinuesOnTheNextRow) {
  ScreenModel screen;
  putText(screen, std::string(80, 'a') + "bc");
  EXPECT_EQ(trimmed(screen, 2), "bc");
  EXPECT_EQ(screen.cursorRow, 2);
  EXPECT_EQ(screen.cursorColumn, 3);

  // Starts on the last column: 'x' still fits there, and only 'y' sets off the wrap.
  locateCursor(screen, 5, 80);
  putText(screen, "xy");
  EXPECT_EQ(screen.at(5, 80).code, 'x');
  EXPECT_EQ(trimmed(screen, 6), "y");
}

TEST(ScreenModelText, OnTheLastRowTheWrapAndTheLineEndScrollOnce) {
  // Eighty characters on row 25 scroll only when more text or a line end follows.
  ScreenModel screen;
  locateCursor(screen, 25, 1);
  putText(screen, std::string(80, 'z'));
  EXPECT_EQ(trimmed(screen, 25), std::string(80, 'z'));
  lineEnd(screen);
  // One scroll moves the text from row 25 to 24; a second one for the full line would have put it
  // on 23.
  EXPECT_EQ(trimmed(screen, 24), std::string(80, 'z'));
  EXPECT_EQ(trimmed(screen, 25), "");
  EXPECT_EQ(screen.cursorRow, 25);
  EXPECT_EQ(screen.cursorColumn, 1);

  ScreenModel wrapped;
  locateCursor(wrapped, 25, 1);
  putText(wrapped, std::string(80, 'z') + "w");
  // Here the wrap does the scrolling, set off by the 81st character without a line end.
  EXPECT_EQ(trimmed(wrapped, 24), std::string(80, 'z'));
  EXPECT_EQ(trimmed(wrapped, 25), "w");

  ScreenModel blank;
  locateCursor(blank, 25, 1);
  putText(blank, "top?");
  lineEnd(blank);
  lineEnd(blank);
  // With no full line involved, each line end on row 25 scrolls once, so two carry the text up to
  // row 23 while the cursor stays on the last row.
  EXPECT_EQ(trimmed(blank, 23), "top?");
  EXPECT_EQ(trimmed(blank, 24), "");
  EXPECT_EQ(blank.cursorRow, 25);
}

}  // namespace
}  // namespace dq
