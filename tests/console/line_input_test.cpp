/*
 * Checks line input from the finished line's meaning up to the complete prompt. The field tests
 * give takeStringField and takeIntegerField ready-made lines; the LineEditor tests feed keys to
 * readLine and check the line, the screen and the cursor; the InputField tests join both, with a
 * refused line asked for again. Keys are queued before the call, so each script has to hold the
 * Enter or Ctrl+C that ends the read. type() adds Enter itself unless its second argument is
 * false, while typeAhead() queues just the keys given.
 */
#include "console/line_input.h"

#include <gtest/gtest.h>

#include "console/program_end.h"
#include "platform/keys.h"
#include "support/scripted_console.h"

namespace dq {
namespace {

using testing::ScriptedConsole;

// The field text is compared only in valid rows; in the others it is a filler.
struct StringCase {
  const char* line;
  bool valid;
  const char* field;
};

TEST(StringField, FollowsTheFieldRules) {
  // Blanks around the field are dropped, but those inside quotes are kept. A comma outside quotes
  // makes the line invalid even with nothing after it, and so does text after the closing quote; a
  // quote left open runs to the end of the line. An empty line is a valid empty string.
  const StringCase cases[] = {
      {"hello", true, "hello"},
      {"  two words  ", true, "two words"},
      {"\t\nx", true, "x"},
      {"1,2", false, ""},
      {"\"1,2\"", true, "1,2"},
      {"\"1,2\"   ", true, "1,2"},
      {"\"1,2\" x", false, ""},
      {"\"  kept  \"", true, "  kept  "},
      {"\"unclosed, text", true, "unclosed, text"},
      {"", true, ""},
      {"   ", true, ""},
      {"a,", false, ""},
  };
  for (const auto& c : cases) {
    const auto field = takeStringField(c.line);
    EXPECT_EQ(field.has_value(), c.valid) << c.line;
    // EXPECT_EQ does not stop the test, so the field is tested again before it is dereferenced.
    if (field && c.valid) {
      EXPECT_EQ(*field, c.field) << c.line;
    }
  }
}

// Invalid and overflow are separate kinds because the prompt shows an extra message for overflow.
// The value counts only in ok rows.
struct IntegerCase {
  const char* line;
  IntegerField kind;
  int value;
};

TEST(IntegerField, FollowsTheFieldRules) {
  // Blanks between digits are skipped, so " 1 2 " is 12, and an empty line is 0. Halves go to the
  // even neighbour (2.5 to 2, 3.5 to 4), and the range is checked after rounding: -32768.5 becomes
  // -32768 and fits, 32767.5 becomes 32768 and does not. Unlike a plain number scan, text left
  // over, as in "7abc", makes the whole line invalid.
  const IntegerCase cases[] = {
      {"", IntegerField::ok, 0},
      {"   ", IntegerField::ok, 0},
      {"7", IntegerField::ok, 7},
      {" 1 2 ", IntegerField::ok, 12},
      {"2.5", IntegerField::ok, 2},
      {"3.5", IntegerField::ok, 4},
      {"-1", IntegerField::ok, -1},
      {"x", IntegerField::invalid, 0},
      {"7abc", IntegerField::invalid, 0},
      {"1,2", IntegerField::invalid, 0},
      {"40000", IntegerField::overflow, 0},
      {"-32769", IntegerField::overflow, 0},
      {"32767", IntegerField::ok, 32767},
      {"-32768", IntegerField::ok, -32768},
      {"-32768.5", IntegerField::ok, -32768},
      {"32767.5", IntegerField::overflow, 0},
      {"&HFFFF", IntegerField::ok, -1},
  };
  for (const auto& c : cases) {
    const auto field = takeIntegerField(c.line);
    EXPECT_EQ(field.kind, c.kind) << c.line;
    if (c.kind == IntegerField::ok) {
      EXPECT_EQ(field.value, c.value) << c.line;
    }
  }
}

TEST(LineEditor, EditsWithCursorKeysBackspaceAndDelete) {
  ScriptedConsole t;
  // "acd", Left Left, insert "b" -> "abcd"; End, Backspace -> "abc"; Home, Delete -> "bc".
  t.typeAhead({"a", "c", "d", extendedKey(scan::left), extendedKey(scan::left), "b",
               extendedKey(scan::end), "\x08", extendedKey(scan::home), extendedKey(scan::del),
               "\r"});
  EXPECT_EQ(readLine(t.console), "bc");
  // The row has to match the returned line, which proves that deleting also clears the characters
  // left over on the screen.
  EXPECT_EQ(t.row(1), "bc");
  EXPECT_EQ(t.console.screen.cursorRow, 2);
}

TEST(LineEditor, RefusesThe256thCharacterWithABeep) {
  ScriptedConsole t;
  // Enter follows the 256 characters and must still be accepted by a full line, or the read would
  // not end.
  t.type(std::string(256, 'x'));
  const std::string line = readLine(t.console);
  EXPECT_EQ(line.size(), 255u);
  EXPECT_EQ(t.presenter.beeps, 1);
  // 255 characters wrap over four rows from column 1.
  EXPECT_EQ(t.row(4), std::string(15, 'x'));
  EXPECT_EQ(t.console.screen.cursorRow, 5);
}

// A character that the PC character set does not hold (the euro sign, an emoji) is
// refused like any other key the line cannot take: a beep, and the line goes on.
TEST(LineEditor, RefusesACharacterOutsideThePcSetWithABeep) {
  ScriptedConsole t;
  t.typeAhead({"1", extendedKey(scan::notInCharacterSet), "2", "\r"});
  EXPECT_EQ(readLine(t.console), "12");
  EXPECT_EQ(t.presenter.beeps, 1);
  EXPECT_EQ(t.row(1), "12");
}

TEST(LineEditor, ScrollsALongLineTypedOnTheLastRow) {
  ScriptedConsole t;
  locateCursor(t.console, 25, 1);
  printText(t.console, "? ");
  // The prompt and 78 characters fill row 25, and the other 22 need a new row. That wrap scrolls
  // once and Enter scrolls again, which puts the prompt in row 23, the rest in row 24 and the
  // cursor in row 25.
  t.type(std::string(100, 'y'));
  EXPECT_EQ(readLine(t.console), std::string(100, 'y'));
  EXPECT_EQ(t.row(23), "? " + std::string(78, 'y'));
  EXPECT_EQ(t.row(24), std::string(22, 'y'));
  EXPECT_EQ(t.console.screen.cursorRow, 25);
}

// A line that ends in column 80 is followed by one line end, as a printed line is: the
// wrap after column 80 stays pending until another character comes.
TEST(LineEditor, ALineEndingInColumnEightyIsFollowedByOneLineEnd) {
  ScriptedConsole t;
  printText(t.console, "? ");
  // With the two columns of the prompt this fills exactly 80. Wrapping at once would already move
  // the cursor to row 2, and Enter would then leave it in row 3.
  t.type(std::string(78, 'z'));
  EXPECT_EQ(readLine(t.console), std::string(78, 'z'));
  EXPECT_EQ(t.console.screen.cursorRow, 2);
  EXPECT_EQ(t.console.screen.cursorColumn, 1);

  ScriptedConsole last;
  locateCursor(last.console, 25, 1);
  printText(last.console, "? ");
  last.type(std::string(78, 'z'));
  readLine(last.console);
  EXPECT_EQ(last.row(24), "? " + std::string(78, 'z'));  // scrolled once, by the line end
  EXPECT_EQ(last.row(25), "");
  EXPECT_EQ(last.console.screen.cursorRow, 25);
}

// The wrap may also be pending from text printed before the read starts. The first typed character
// carries it out and lands in row 2; with no character typed, Enter alone uses it up.
TEST(LineEditor, APromptEndingInColumnEightyIsContinuedOnTheNextRow) {
  ScriptedConsole t;
  printText(t.console, std::string(80, 'p'));
  t.type("ab");
  EXPECT_EQ(readLine(t.console), "ab");
  EXPECT_EQ(t.row(2), "ab");
  EXPECT_EQ(t.console.screen.cursorRow, 3);

  ScriptedConsole empty;
  printText(empty.console, std::string(80, 'p'));
  empty.type("");
  EXPECT_EQ(readLine(empty.console), "");
  EXPECT_EQ(empty.console.screen.cursorRow, 2);  // the line end of Enter, nothing more
  EXPECT_EQ(empty.console.screen.cursorColumn, 1);
}

TEST(LineEditor, CtrlCAfterALineEndingInColumnEightyShowsBreakOnTheNextRow) {
  ScriptedConsole t;
  printText(t.console, "? ");
  // No Enter here: the line must still be open, with its wrap pending, when Ctrl+C arrives.
  t.type(std::string(78, 'z'), false);
  t.typeAhead({"\x03"});
  EXPECT_THROW(readLine(t.console), ProgramEnd);
  EXPECT_EQ(t.row(2), "*Break*");
}

TEST(LineEditor, CtrlCEndsTheProgramWithBreak) {
  ScriptedConsole t;
  // The "2" after Ctrl+C must be thrown away with the rest of the keyboard, not kept for a later
  // read.
  t.typeAhead({"1", "\x03", "2"});
  try {
    readLine(t.console);
    FAIL() << "Ctrl+C did not end the program";
  } catch (const ProgramEnd& end) {
    // 128 plus 2, the number of SIGINT: the usual shell status for a program ended by Ctrl+C.
    EXPECT_EQ(end.exitStatus, 130);
    EXPECT_EQ(end.farewell, "*Break*");
  }
  EXPECT_TRUE(t.console.keyboard.keys.empty());
  EXPECT_EQ(t.row(2), "*Break*");
}

// Only the prompt is repeated after a refused line, not the text the caller printed before it. The
// last argument decides whether "? " follows the prompt: true here, false in the overflow test.
TEST(InputField, InvalidLineShowsRedoFromStartAndAsksAgain) {
  ScriptedConsole t;
  printText(t.console, "Caller text ");
  t.type("1,2");
  t.type("ok");
  EXPECT_EQ(inputStringField(t.console, "Name", true), "ok");
  EXPECT_EQ(t.row(1), "Caller text Name? 1,2");
  EXPECT_EQ(t.row(2), "");
  EXPECT_EQ(t.row(3), "Redo from start");
  EXPECT_EQ(t.row(4), "Name? ok");
}

// The overflow message comes directly under the entry, then the same blank row and redo message as
// for an invalid line.
TEST(InputField, IntegerBeyondSixteenBitsShowsOverflow) {
  ScriptedConsole t;
  t.type("40000");
  t.type("5");
  EXPECT_EQ(inputIntegerField(t.console, "Enter selection, <Enter> for main menu:", false), 5);
  EXPECT_EQ(t.row(1), "Enter selection, <Enter> for main menu:40000");
  EXPECT_EQ(t.row(2), "Overflow");
  EXPECT_EQ(t.row(3), "");
  EXPECT_EQ(t.row(4), "Redo from start");
  EXPECT_EQ(t.row(5), "Enter selection, <Enter> for main menu:5");
}

}  // namespace
}  // namespace dq
