/*
 * Runs storeRecallSettings against a scripted console, a fake driver with three units at 96, 97
 * and 98, and a temporary folder that stands for drive C. A store asks each unit for its settings
 * and writes the answers as three lines; a recall reads three fields and sends them back to the
 * same units in the same order. The tests look at the folder, the commands sent, the unit left
 * selected and the screen. Many of them deal with failures: a store that fails must leave an
 * existing file as it was, whereas a recall may already have sent part of the settings.
 */
#include "storage/settings_store.h"
#include "support/drive_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gpib/driver.h"
#include "platform/files/dos_path.h"
#include "platform/files/file_faults.h"
#include "platform/files/file_system.h"
#include "platform/unexpected_error.h"
#include "program/program_state.h"
#include "support/fake_driver.h"
#include "support/scripted_console.h"

namespace dq {
namespace {

using testing::DriveFolders;
using testing::namesIn;
using testing::readFile;
using testing::writeFile;

namespace fs = std::filesystem;
using testing::FakeDriver;
using testing::keysOf;
using testing::ScriptedConsole;

const std::string kMainframe = "MODE DIG;DIG DAT;OPC ON;XYZ ATC";
const std::string kVertical = "VS1 5.0E-2;CPL DC;VO1 0.0E+0";
const std::string kTimebase = "HS1 2.0E-4;MOD NORM;TRS AUTO";
// Shares no line with the answers above, so a file that was rewritten, even in part, cannot be
// mistaken for the old one.
const std::string kOldFile = "OLD MAINFRAME\r\nOLD VERTICAL\r\nOLD TIMEBASE\r\n";

// DriveFolders is a base class and not a member, so its drive map exists before program takes the
// map's address, and it outlives program.
class SettingsStoreTest : public ::testing::Test, protected DriveFolders {
 protected:
  SettingsStoreTest() {
    mapDrive('C');
    state.storagePath = "C:\\";
    state.settingsFileName = "DQ22SET";
    // Keyed by the unit's address. The answers stay in place from one store to the next until a
    // test changes them.
    driver.standingAnswers = {{96, kMainframe}, {97, kVertical}, {98, kTimebase}};
  }
  fs::path root() const { return temp.path; }
  // One typed line for each reply, one key for each message to acknowledge.
  void replies(const std::vector<std::string>& lines, int acknowledgements) {
    for (const std::string& line : lines) t.presenter.arrive(keysOf(line));
    // A completed transfer shows one message to acknowledge. A GPIB failure takes two keys, one
    // for the driver error and one for the store or recall that failed because of it. A run that
    // ends in an UnexpectedError gets none.
    for (int i = 0; i < acknowledgements; ++i) t.presenter.arrive({" "});
  }
  void run() { storeRecallSettings(program, state.settingsFileName); }
  // An empty result means that the run returned normally.
  std::optional<int> runForError() {
    try {
      run();
    } catch (const UnexpectedError& e) {
      return e.errorNumber;
    }
    return std::nullopt;
  }
  // Drops the empty rows at the bottom only, so tests can count back from the last message
  // whatever came before it.
  std::vector<std::string> screen() const {
    std::vector<std::string> rows = t.rows();
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

  ProgramState state;
  ScriptedConsole t;
  FakeDriver driver;
  Program program{state, t.console, driver, &drives};
};

TEST_F(SettingsStoreTest, AStoreWritesTheThreeAnswersAsCrLfLines) {
  replies({"s", "1"}, 1);
  run();
  EXPECT_EQ(readFile(root() / "DQ22SET.1"),
            kMainframe + "\r\n" + kVertical + "\r\n" + kTimebase + "\r\n");
  EXPECT_EQ(driver.commands(),
            (std::vector<std::pair<int, std::string>>{{96, "SET?"}, {97, "SET?"}, {98, "SET?"}}));
  // The last unit queried stays selected; a failure in between leaves the failing unit selected
  // instead.
  EXPECT_EQ(driver.selected, 98);
  EXPECT_EQ(screen(), (std::vector<std::string>{
                          "",
                          "Store or Recall DQ2270/vert/timbase settings (Enter S, R, or E for "
                          "exit):s",
                          "",
                          "Enter file number (1 to 100): ? 1",
                          "",
                          "Settings transfer complete",
                          "Press <Space Bar> to continue",
                      }));
  // The exact listing also shows that the store leaves no helper file behind.
  EXPECT_EQ(namesIn(root()), std::vector<std::string>{"DQ22SET.1"});
}

TEST_F(SettingsStoreTest, StoredLinesLoseTrailingBlanksAndLineEndsAndKeep100Bytes) {
  struct Case {
    std::string answer;
    std::string line;
  };
  const std::string long120(120, 'A');
  // Blanks and line ends are stripped from the end in any mixture, while leading blanks stay. The
  // limit cuts 120 characters to 100; 99 characters and an LF come out as 99, because the LF is
  // removed.
  const Case cases[] = {
      {"ABC   ", "ABC"},
      {long120, std::string(100, 'A')},
      {"ABC\n", "ABC"},
      {"ABC\r\n", "ABC"},
      {"ABC  \r\n  ", "ABC"},
      {"A\nB", "A\nB"},  // only a line end at the end is removed
      {"", ""},
      {"  ABC", "  ABC"},
      {std::string(99, 'B') + "\n", std::string(99, 'B')},
  };
  for (const Case& test : cases) {
    // Only the middle answer varies, so the lines around it show that the record boundaries hold.
    // Each round overwrites the file of the round before.
    driver.standingAnswers[97] = test.answer;
    replies({"S", "7"}, 1);
    run();
    EXPECT_EQ(readFile(root() / "DQ22SET.7"),
              kMainframe + "\r\n" + test.line + "\r\n" + kTimebase + "\r\n")
        << test.answer;
  }
}

// The first file starts with a line of 100 characters and the second is 9 bytes in all, so any
// remainder of the old content would be seen.
TEST_F(SettingsStoreTest, ASecondStoreReplacesTheFileEntirely) {
  driver.standingAnswers[96] = std::string(100, 'M');
  replies({"S", "3"}, 1);
  run();
  driver.standingAnswers = {{96, "A"}, {97, "B"}, {98, "C"}};
  replies({"S", "3"}, 1);
  run();
  EXPECT_EQ(readFile(root() / "DQ22SET.3"), "A\r\nB\r\nC\r\n");
  EXPECT_EQ(namesIn(root()), std::vector<std::string>{"DQ22SET.3"});
}

// The name is looked up as DQ22SET.4 but the file on disk is in lower case. Without a lookup that
// ignores case, a case-sensitive file system would end up with two files.
TEST_F(SettingsStoreTest, AnExistingFileIsFoundWithoutRegardToCaseAndKeepsItsName) {
  writeFile(root() / "dq22set.4", kOldFile);
  ::chmod((root() / "dq22set.4").c_str(), 0604);
  replies({"S", "4"}, 1);
  run();
  EXPECT_EQ(namesIn(root()), std::vector<std::string>{"dq22set.4"});
  EXPECT_EQ(readFile(root() / "dq22set.4"),
            kMainframe + "\r\n" + kVertical + "\r\n" + kTimebase + "\r\n");
  struct stat info {};
  ::stat((root() / "dq22set.4").c_str(), &info);
  // 0604 is a mode that a newly created file would hardly get by default, so finding it again
  // shows that the old file's permissions were carried over.
  EXPECT_EQ(info.st_mode & 0777, 0604u);
}

// The mainframe has already answered when the vertical unit fails, yet nothing of that answer may
// reach the file. The timebase is not queried any more.
TEST_F(SettingsStoreTest, AStoreWhoseVerticalQueryFailsLeavesTheOldFileUntouched) {
  writeFile(root() / "DQ22SET.2", kOldFile);
  driver.failingWritesAt = {{97, "SET?"}};
  replies({"S", "2"}, 2);
  run();
  EXPECT_EQ(readFile(root() / "DQ22SET.2"), kOldFile);
  EXPECT_EQ(namesIn(root()), std::vector<std::string>{"DQ22SET.2"});
  EXPECT_EQ(driver.commands(),
            (std::vector<std::pair<int, std::string>>{{96, "SET?"}, {97, "SET?"}}));
  EXPECT_EQ(driver.selected, 97);
  const std::vector<std::string> rows = screen();
  // Has to be an ASSERT: with fewer rows, rows.end() - 8 would point before the start of the
  // vector.
  ASSERT_GE(rows.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(rows.end() - 8, rows.end()),
            (std::vector<std::string>{
                "",
                "GPIB error on write, IBSTA=$8000, IBERR= 2, IBCNT= 0",
                "  No listener at GPIB address 0: is the DQ2270 on and set to that address?",
                "  (choice 9 sets the address)",
                "Press <Space Bar> to continue",
                "",
                "Error when trying to save settings to/from DQ2270",
                "Press <Space Bar> to continue",
            }));
}

TEST_F(SettingsStoreTest, AFailedReadAlsoKeepsTheOldFileAndANewNameStaysAbsent) {
  writeFile(root() / "DQ22SET.2", kOldFile);
  driver.standingAnswers.erase(98);  // the timebase answers no read
  replies({"S", "2"}, 2);
  run();
  replies({"S", "5"}, 2);
  run();
  EXPECT_EQ(readFile(root() / "DQ22SET.2"), kOldFile);
  EXPECT_EQ(namesIn(root()), std::vector<std::string>{"DQ22SET.2"});
  // Counted from the bottom: this error has one hint line where a missing listener has two, so the
  // two messages with their prompts and the blank row between them take six rows.
  EXPECT_EQ(screen()[screen().size() - 6], "GPIB error on read, IBSTA=$C000, IBERR= 6, IBCNT= 0");
  EXPECT_EQ(screen()[screen().size() - 5], "  No answer from the DQ2270 within the time limit");
}

TEST_F(SettingsStoreTest, AFileErrorDuringTheStoreKeepsTheOldFileAndLeavesNoTemporaryFile) {
  writeFile(root() / "DQ22SET.2", kOldFile);
  FileFaults faults;
  // Changes made to faults after this line still take effect, which lets one test go through
  // several failures in turn.
  ScopedFileFaults injected(faults);
  faults.writeErrno = ENOSPC;
  replies({"S", "2"}, 0);
  EXPECT_EQ(runForError(), error::diskFull);
  faults = {};
  // Here the writing itself succeeds and only the flush to disk fails. That too must keep the new
  // content from replacing the old file.
  faults.fsyncErrno = EIO;
  replies({"S", "2"}, 0);
  EXPECT_EQ(runForError(), error::deviceIoError);
  EXPECT_EQ(readFile(root() / "DQ22SET.2"), kOldFile);
  EXPECT_EQ(namesIn(root()), std::vector<std::string>{"DQ22SET.2"});

  // The file is closed: the next store works.
  faults = {};
  replies({"S", "2"}, 1);
  run();
  EXPECT_EQ(readFile(root() / "DQ22SET.2"),
            kMainframe + "\r\n" + kVertical + "\r\n" + kTimebase + "\r\n");
}

// The target is checked before the first query, so a store that cannot succeed does not bother the
// instrument; the empty command list at the end covers all four refusals.
TEST_F(SettingsStoreTest, TargetsThatCannotBeWrittenAreRefusedBeforeAnyTransfer) {
  writeFile(root() / "DQ22SET.8", kOldFile);
  ::chmod((root() / "DQ22SET.8").c_str(), 0444);
  fs::create_directory(root() / "DQ22SET.9");
  FileFaults faults;
  const std::pair<std::string, int> cases[] = {
      {"8", error::pathFileAccessError},  // read-only
      {"9", error::pathFileAccessError},  // a directory
  };
  for (const auto& [number, expected] : cases) {
    replies({"S", number}, 0);
    EXPECT_EQ(runForError(), expected) << number;
  }
  state.storagePath = "C:\\NODIR\\";
  replies({"S", "1"}, 0);
  EXPECT_EQ(runForError(), error::pathNotFound);
  state.storagePath = "C:\\";
  // Faults apply only from here on, so the cases above get their errors from the real folder.
  ScopedFileFaults injected(faults);
  faults.openErrno = EACCES;
  replies({"S", "1"}, 0);
  EXPECT_EQ(runForError(), error::permissionDenied);

  EXPECT_TRUE(driver.commands().empty());
  EXPECT_EQ(readFile(root() / "DQ22SET.8"), kOldFile);
  EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"DQ22SET.8", "DQ22SET.9"}));
}

// Path, name, dot and number are joined with nothing added or removed. C:\DATA and DQ22SET give
// C:\DATADQ22SET.3, a file beside the folder DATA and not in it, and a name that already ends in a
// dot gets a second one, as in MYSET..100.
TEST_F(SettingsStoreTest, FileNamesAreBuiltByPlainConcatenation) {
  fs::create_directory(root() / "DATA");
  state.storagePath = "C:\\DATA";
  replies({"S", "3"}, 1);
  run();
  state.storagePath = "C:\\DATA\\";
  state.settingsFileName = "MYSET.";
  replies({"S", "100"}, 1);
  run();
  EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"DATA", "DATADQ22SET.3"}));
  EXPECT_TRUE(fs::exists(root() / "DATA" / "MYSET..100"));
}

TEST_F(SettingsStoreTest, WithoutADriveMapDriveCIsTheUserDataDirectory) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied into a string because the setenv below may invalidate the pointer that getenv returned.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_DATA_HOME", (root() / "xdg").c_str(), 1);
  program.drives = nullptr;
  replies({"S", "1"}, 1);
  run();
  // The environment belongs to the whole process, so a changed value would carry over into later
  // tests.
  if (saved) {
    ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  EXPECT_TRUE(fs::exists(root() / "xdg" / "dq2270" / "C" / "DQ22SET.1"));
}

// Case and surrounding blanks do not matter, so the last reply counts as E, but it has to be a
// single letter: SR and store are refused although they start with a valid one.
TEST_F(SettingsStoreTest, WrongChoicesAndFileNumbersAreAskedAgain) {
  replies({"x", "SR", "", "store", "  e  "}, 0);
  run();
  EXPECT_TRUE(driver.commands().empty());
  const std::string prompt =
      "Store or Recall DQ2270/vert/timbase settings (Enter S, R, or E for exit):";
  EXPECT_EQ(screen(), (std::vector<std::string>{"", prompt + "x", "", prompt + "SR", "", prompt, "",
                                                prompt + "store", "", prompt + "  e"}));

  // 0 and 101 lie just outside the range and 100 is its upper end; the empty reply has no default
  // and is asked again as well.
  replies({"S", "0", "101", "-5", "", "100"}, 1);
  run();
  EXPECT_EQ(namesIn(root()), std::vector<std::string>{"DQ22SET.100"});
}

// The fourth line is ignored, and each field is sent exactly as it was read.
TEST_F(SettingsStoreTest, ARecallSendsTheThreeFieldsToTheirUnits) {
  writeFile(root() / "DQ22SET.6", "A1\r\nB2\r\nC3\r\nEXTRA\r\n");
  replies({"r", "6"}, 1);
  run();
  EXPECT_EQ(driver.commands(),
            (std::vector<std::pair<int, std::string>>{{96, "A1"}, {97, "B2"}, {98, "C3"}}));
  EXPECT_EQ(driver.selected, 98);
  EXPECT_EQ(screen()[screen().size() - 2], "Settings transfer complete");
}

TEST_F(SettingsStoreTest, AStoredFileRecallsAsItWasStored) {
  driver.standingAnswers = {{96, kMainframe + "\n"}, {97, kVertical + "   "}, {98, kTimebase}};
  replies({"S", "1"}, 1);
  run();
  replies({"R", "1"}, 1);
  run();
  using Writes = std::vector<std::pair<int, std::string>>;
  const Writes all = driver.commands();
  // The first three commands are the queries of the store; what follows comes from the recall.
  const Writes recalled(all.begin() + 3, all.end());
  EXPECT_EQ(recalled, (Writes{{96, kMainframe}, {97, kVertical}, {98, kTimebase}}));
}

// Nothing is undone: unit 96 keeps what it was sent, and the failed write to 97 appears in the
// command list as well.
TEST_F(SettingsStoreTest, ARecallFailingAtTheSecondUnitHasSentTheFirst) {
  writeFile(root() / "DQ22SET.6", "A1\r\nB2\r\nC3\r\n");
  driver.failingWritesAt = {{97, "B2"}};
  replies({"R", "6"}, 2);
  run();
  EXPECT_EQ(driver.commands(), (std::vector<std::pair<int, std::string>>{{96, "A1"}, {97, "B2"}}));
  EXPECT_EQ(driver.selected, 97);
  EXPECT_EQ(screen()[screen().size() - 2], "Error when trying to send settings to/from DQ2270");
}

// Fields are sent as they are read, so the missing third one is noticed only after two units have
// their settings. Unit 98 is selected by then, although it receives nothing.
TEST_F(SettingsStoreTest, ARecallOfAShortFileSendsWhatItHasAndEndsInputPastEnd) {
  writeFile(root() / "DQ22SET.6", "A1\r\nB2\r\n");
  replies({"R", "6"}, 0);
  EXPECT_EQ(runForError(), error::inputPastEndOfFile);
  EXPECT_EQ(driver.commands(), (std::vector<std::pair<int, std::string>>{{96, "A1"}, {97, "B2"}}));
  EXPECT_EQ(driver.selected, 98);
}

// Drive Q is not mapped, which counts as a missing path and not as a missing file. The store at
// the end shows that neither error blocks later work.
TEST_F(SettingsStoreTest, ARecallOfAMissingFileEndsInFileNotFoundBeforeAnyTransfer) {
  replies({"R", "6"}, 0);
  EXPECT_EQ(runForError(), error::fileNotFound);
  state.storagePath = "Q:\\";
  replies({"R", "6"}, 0);
  EXPECT_EQ(runForError(), error::pathNotFound);
  EXPECT_TRUE(driver.commands().empty());
  // A later store works normally.
  state.storagePath = "C:\\";
  replies({"S", "6"}, 1);
  run();
  EXPECT_TRUE(fs::exists(root() / "DQ22SET.6"));
}

}  // namespace
}  // namespace dq
