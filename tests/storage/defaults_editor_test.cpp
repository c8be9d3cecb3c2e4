/*
 * Plays typed replies to editProgramDefaults and checks what the user would see, which defaults
 * change and which address calls reach the driver. The fixture hands the editor the fields of one
 * ProgramState, so an accepted reply shows up there, on the redrawn menu and, for the two
 * addresses, in the lists of the fake driver. Replies have to be queued before run, and a session
 * that is to return normally needs a last one that leaves the menu. State, console and driver live
 * through a whole test, so several sessions in one test build on each other.
 */
#include "storage/defaults_editor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/program_end.h"
#include "gpib/driver.h"
#include "platform/unexpected_error.h"
#include "program/program_state.h"
#include "support/fake_driver.h"
#include "support/scripted_console.h"

namespace dq {
namespace {

using testing::FakeDriver;
using testing::ScriptedConsole;

class DefaultsEditorTest : public ::testing::Test {
 protected:
  // The handle 4 is the first number of each pair expected in pads and sads below.
  DefaultsEditorTest() {
    state.deviceHandle = 4;
    state.storagePath = "C:\\";
    state.waveformFileName = "DQ22WFM";
    state.settingsFileName = "DQ22SET";
  }
  void typeLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) t.type(line);
  }
  // The leftover check catches an editor that returns before it has used up the script. It is not
  // reached when the editor throws, so tests that expect an error or a program end do without it.
  void run() {
    editProgramDefaults(program, state.primaryAddress, state.secondaryAddress, state.storagePath,
                        state.waveformFileName, state.settingsFileName);
    EXPECT_TRUE(t.console.keyboard.keys.empty()) << "replies left unread";
  }
  // An empty result means that the editor returned normally.
  std::optional<int> runForError() {
    try {
      run();
    } catch (const UnexpectedError& e) {
      return e.errorNumber;
    }
    return std::nullopt;
  }

  ProgramState state;
  ScriptedConsole t;
  FakeDriver driver;
  // Declared last because members are initialised in declaration order and this one is built from
  // the three above.
  Program program{state, t.console, driver};
};

// All 25 rows are compared and the three sessions share one console, so text left over from the
// session before would show up here.
TEST_F(DefaultsEditorTest, ShowsTheDefaultsAndReturnsOnEnterZeroOrSix) {
  for (const char* leave : {"", "0", "6"}) {
    t.type(leave);
    run();
    EXPECT_EQ(t.rows(), (std::vector<std::string>{
                            "                 ** DQ2270 PROGRAM DEFAULTS **",
                            "",
                            "1. DQ2270 primary address, currently: 0",
                            "2. DQ2270 secondary address, currently: 0",
                            "3. Disk storage path, currently: C:\\",
                            "4. Disk waveform storage filename, currently: DQ22WFM",
                            "5. Disk settings filename, currently: DQ22SET",
                            "6. EXIT to MAIN MENU",
                            "",
                            std::string("Enter selection, <Enter> for main menu:") + leave,
                            "",
                            "",
                            "",
                            "",
                            "",
                            "",
                            "",
                            "",
                            "",
                            "",
                            "",
                            "",
                            "",
                            "",
                            "",
                        }))
        << leave;
  }
  EXPECT_TRUE(driver.pads.empty());
  EXPECT_TRUE(driver.sads.empty());
}

// Row numbers start at 1. After 7 and -1 the prompt is back in row 10 with nothing below it, so
// the screen was drawn afresh. The refused x stays in row 10 and the next prompt comes in row 13,
// under the message.
TEST_F(DefaultsEditorTest, OtherSelectionsRedrawTheScreenAndTextIsRefusedWithoutARedraw) {
  typeLines({"7", "-1", ""});
  run();
  EXPECT_EQ(t.row(10), "Enter selection, <Enter> for main menu:");
  EXPECT_EQ(t.row(11), "");

  typeLines({"x", ""});
  run();
  EXPECT_EQ(t.row(1), "                 ** DQ2270 PROGRAM DEFAULTS **");
  EXPECT_EQ(t.row(10), "Enter selection, <Enter> for main menu:x");
  EXPECT_EQ(t.row(12), "Redo from start");
  EXPECT_EQ(t.row(13), "Enter selection, <Enter> for main menu:");
}

TEST_F(DefaultsEditorTest, PrimaryAddressRepliesAreReadAsNumbersAndKeptIn0To30) {
  struct Case {
    std::vector<std::string> replies;  // the last one ends the edit
    int address;
  };
  // Blanks are skipped even between digits (1 2 gives 12), and text without a leading number gives
  // 0. Halves go to the even neighbour: 2.5 becomes 2, 3.5 becomes 4, and 30.5 becomes 30 and so
  // still passes the range check. &H1BAD is 7085, which is out of range, so that case needs its
  // second reply.
  const Case cases[] = {
      {{"31", "-1", "30"}, 30}, {{"abc"}, 0}, {{"7abc"}, 7}, {{"1 2"}, 12},
      {{"30.5"}, 30},           {{"2.5"}, 2}, {{"3.5"}, 4},  {{"  12  "}, 12},
      {{"&H1", "2"}, 2},  // hexadecimal runs on into the appended "BAD": &H1BAD
  };
  for (const Case& test : cases) {
    // No case expects 9, so an edit that left the address alone could not pass.
    state.primaryAddress = 9;
    driver.pads.clear();
    t.type("1");
    typeLines(test.replies);
    t.type("");
    run();
    EXPECT_EQ(state.primaryAddress, test.address) << test.replies.back();
    // Exactly one pair: refused replies such as 31 and -1 must not reach the driver.
    EXPECT_EQ(driver.pads, (std::vector<std::pair<int, int>>{{4, test.address}}))
        << test.replies.back();
    EXPECT_EQ(t.row(3), "1. DQ2270 primary address, currently: " + std::to_string(test.address));
  }
  EXPECT_TRUE(driver.sads.empty());
}

// The first empty reply answers the address prompt, the second leaves the menu.
TEST_F(DefaultsEditorTest, AnEmptyAddressReplyKeepsTheAddressAndCallsNoDriver) {
  state.primaryAddress = 5;
  typeLines({"1", "", ""});
  run();
  EXPECT_EQ(state.primaryAddress, 5);
  EXPECT_TRUE(driver.pads.empty());
}

// 40000 exceeds 32767, the largest signed 16-bit number, so it ends the session with an error,
// where 31 would only be asked again. That is why no reply for leaving the menu is queued.
TEST_F(DefaultsEditorTest, AnAddressBeyond16BitsEndsInOverflow) {
  typeLines({"1", "40000"});
  EXPECT_EQ(runForError(), error::overflow);
  EXPECT_EQ(state.primaryAddress, 0);
  EXPECT_TRUE(driver.pads.empty());
}

// Only the driver sees the offset: 5 + 96 = 101, while the state and the menu hold 5.
TEST_F(DefaultsEditorTest, ASecondaryAddressGoesToTheDriverAsSecondaryAddress96Plus) {
  state.secondaryAddress = 3;
  typeLines({"2", "5", ""});
  run();
  EXPECT_EQ(state.secondaryAddress, 5);
  EXPECT_EQ(driver.sads, (std::vector<std::pair<int, int>>{{4, 101}}));
  EXPECT_TRUE(driver.pads.empty());
  EXPECT_EQ(t.row(4), "2. DQ2270 secondary address, currently: 5");
}

// Each refusal puts the next prompt two rows further down, in rows 12, 14 and 16, and the value
// offered stays 3 because a refused reply is not stored.
TEST_F(DefaultsEditorTest, ARefusedSecondaryAddressIsAskedAgainWithTheCurrentValue) {
  state.secondaryAddress = 3;
  typeLines({"2", "31", "-1"});
  t.typeAhead({"\x03"});  // Ctrl+C at the third reply ends the program there
  EXPECT_THROW(run(), ProgramEnd);
  const std::string prompt = "Enter new secondary address (0-30), or press <Enter> to keep at 3?";
  EXPECT_EQ(t.row(11), "");
  EXPECT_EQ(t.row(12), prompt + " 31");
  EXPECT_EQ(t.row(13), "");
  EXPECT_EQ(t.row(14), prompt + " -1");
  EXPECT_EQ(t.row(15), "");
  EXPECT_EQ(t.row(16), prompt);
  EXPECT_EQ(state.secondaryAddress, 3);
  EXPECT_TRUE(driver.sads.empty());
}

// No closing backslash is added to D:\DATA, and an empty reply keeps the path in force. The
// unquoted comma gets a,b refused, so the next line answers the same question. Quotes protect the
// leading blanks, but the trailing ones are removed all the same.
TEST_F(DefaultsEditorTest, PathRepliesAreTakenAsTyped) {
  typeLines({"3", "D:\\DATA", ""});
  run();
  EXPECT_EQ(state.storagePath, "D:\\DATA");
  EXPECT_EQ(t.row(5), "3. Disk storage path, currently: D:\\DATA");

  typeLines({"3", "", ""});
  run();
  EXPECT_EQ(state.storagePath, "D:\\DATA");

  typeLines({"3", "a,b", "\"  E:\\X  \"", ""});
  run();
  EXPECT_EQ(state.storagePath, "  E:\\X");
}

// Trailing blanks go before the dot is added, so WAVE with two blanks ends as WAVE and a dot with
// nothing in between.
TEST_F(DefaultsEditorTest, FileNameRepliesGetADotWhenTheyHaveNone) {
  typeLines({"5", "MYSET", "4", "MY.WFM", ""});
  run();
  EXPECT_EQ(state.settingsFileName, "MYSET.");
  EXPECT_EQ(state.waveformFileName, "MY.WFM");
  EXPECT_EQ(t.row(6), "4. Disk waveform storage filename, currently: MY.WFM");
  EXPECT_EQ(t.row(7), "5. Disk settings filename, currently: MYSET.");

  typeLines({"5", "", "4", "WAVE  ", "5", "MY.SET", ""});
  run();
  EXPECT_EQ(state.settingsFileName, "MY.SET");
  EXPECT_EQ(state.waveformFileName, "WAVE.");
  // File names concern the program alone, so these edits must cause no driver traffic.
  EXPECT_EQ(driver.finds, 0);
  EXPECT_TRUE(driver.log.empty());
}

// The reply is still unfinished when Ctrl+C arrives. A completed one would lead back to the menu,
// and the redraw would wipe out the rows checked here.
TEST_F(DefaultsEditorTest, TheFileNameEditShowsItsTwoLinesAndTheQuestionMark) {
  t.type("5");
  t.type("NEW", false);
  t.typeAhead({"\x03"});
  EXPECT_THROW(run(), ProgramEnd);
  EXPECT_EQ(t.row(11), "");
  EXPECT_EQ(t.row(12), "Enter new settings filename, currently: DQ22SET");
  EXPECT_EQ(t.row(13), "Press <Enter> to keep or type new filename");
  EXPECT_EQ(t.row(14), "? NEW");
}

}  // namespace
}  // namespace dq
