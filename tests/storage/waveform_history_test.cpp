// The history of acquisitions: sequence names one more than the highest present, the
// newest records by number kept, nothing written at depth 0, no record lost when two
// programs write into the folder at once, and a failure that leaves no file.
#include "storage/waveform_history.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files/file_faults.h"

namespace dq {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;
namespace fs = std::filesystem;

// Runs the acquisition history against a folder inside a fresh temporary directory and checks what
// is on disk after each call of keepInHistory. The folder does not exist when a test starts, so a
// test either creates it or leaves that to keepInHistory. Two listings serve the checks: names()
// gives what the history itself takes for records, allFiles() gives every directory entry, so
// files of others and leftovers show up in the second alone.
struct WaveformHistoryTest : ::testing::Test {
  WaveformHistoryTest() {
    history.directory = temp.path / "state" / "dq2270" / "history";
    history.createdBelow = temp.path;
  }
  // Keeps the order in which historyEntries returns the records; the tests compare it with lists
  // that ascend by number.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const HistoryEntry& entry : historyEntries(history.directory)) {
      found.push_back(entry.path.filename().string());
    }
    return found;
  }
  // A set, because a directory iterator gives no fixed order. The iterator throws when the folder
  // is missing, so call this only once the folder exists.
  std::set<std::string> allFiles() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(history.directory)) {
      found.insert(entry.path().filename().string());
    }
    return found;
  }

  TempDir temp;
  WaveformHistory history;
};

TEST_F(WaveformHistoryTest, RecordsTakeSequenceNamesInTheFolderMadeForThem) {
  for (const char* text : {"one\n", "two\n", "three\n"}) {
    const HistoryKeep keep = keepInHistory(history, text);
    EXPECT_FALSE(keep.failed());
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"000001.csv", "000002.csv", "000003.csv"}));
  EXPECT_EQ(readFile(history.directory / "000002.csv"), "two\n");
  // Made as private per-user state, below the existing directory only.
  EXPECT_EQ(fs::status(temp.path / "state").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(WaveformHistoryTest, TheNextNumberIsOneMoreThanTheHighestAndOtherNamesAreLeftAlone) {
  fs::create_directories(history.directory);
  writeFile(history.directory / "000007.csv", "old\n");
  writeFile(history.directory / "notes.txt", "mine\n");
  writeFile(history.directory / "12x.csv", "mine\n");
  // With room for one record, writing 000008.csv pushes out 000007.csv. The name 12x.csv is not a
  // plain number: it neither raises the next number to 13 nor is removed as an old record.
  history.depth = 1;
  const HistoryKeep keep = keepInHistory(history, "new\n");
  EXPECT_EQ(keep.path, history.directory / "000008.csv");
  EXPECT_EQ(allFiles(), (std::set<std::string>{"000008.csv", "12x.csv", "notes.txt"}));
  // Six digits are the least width, not a limit: a longer number is written whole.
  EXPECT_EQ(historyFileName(1234567), "1234567.csv");
}

TEST_F(WaveformHistoryTest, DepthThreeKeepsTheNewestThreeOfFive) {
  history.depth = 3;
  // The next number follows the highest present, not the count of files: before the fifth call the
  // folder holds 2, 3 and 4, and the new record becomes 5 while 2 goes.
  for (int i = 1; i <= 5; ++i) keepInHistory(history, "record " + std::to_string(i) + "\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"000003.csv", "000004.csv", "000005.csv"}));
  EXPECT_EQ(readFile(history.directory / "000003.csv"), "record 3\n");
}

TEST_F(WaveformHistoryTest, DepthZeroWritesAndRemovesNothing) {
  fs::create_directories(history.directory);
  writeFile(history.directory / "000001.csv", "old\n");
  // Depth 0 turns the history off. It does not mean "keep the newest none": the old record stays,
  // and the call counts as a success.
  history.depth = 0;
  EXPECT_FALSE(keepInHistory(history, "new\n").failed());
  EXPECT_EQ(allFiles(), (std::set<std::string>{"000001.csv"}));
}

TEST_F(WaveformHistoryTest, NoHomeIsAFailureWithItsWords) {
  // An empty directory stands for a user without a home; the cause is then plain words with no
  // error number.
  history.directory.clear();
  const HistoryKeep keep = keepInHistory(history, "x\n");
  EXPECT_TRUE(keep.failed());
  EXPECT_EQ(historyFailureCause(keep), "no home directory");
}

TEST_F(WaveformHistoryTest, AFolderThatCannotBeMadeIsAFailureWithItsWordsAndNumber) {
  // A file where a folder of the history should be: nothing can be made or written below.
  writeFile(temp.path / "state", "not a folder\n");
  const HistoryKeep keep = keepInHistory(history, "x\n");
  EXPECT_TRUE(keep.failed());
  EXPECT_TRUE(keep.path.empty());
  const std::string cause = historyFailureCause(keep);
  // The number is taken from the result itself, so the test requires that words and number agree
  // without fixing which error the host gives.
  EXPECT_NE(cause.find(" (error " + std::to_string(keep.errorNumber) + ")"), std::string::npos)
      << cause;
  EXPECT_EQ(readFile(temp.path / "state"), "not a folder\n");
}

TEST_F(WaveformHistoryTest, TwoProgramsWritingAtOnceLoseNothing) {
  constexpr int kEach = 60;
  // Above the 120 records the two programs write, so that no record is missing because it was
  // pruned.
  history.depth = 1000;
  fs::create_directories(history.directory);
  std::vector<pid_t> children;
  for (int program = 0; program < 2; ++program) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // An expectation that fails in the child would not reach the parent's report, so the child
      // counts its failures and hands them over in its exit status.
      int failures = 0;
      for (int i = 0; i < kEach; ++i) {
        // Each text occurs once, from "0 0" to "1 59". Had both programs taken the same number,
        // one text would be gone and the set below would hold fewer than 120.
        const std::string text = std::to_string(program) + " " + std::to_string(i) + "\n";
        failures += keepInHistory(history, text).failed() ? 1 : 0;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> texts;
  for (const HistoryEntry& entry : historyEntries(history.directory)) {
    texts.insert(readFile(entry.path));
  }
  EXPECT_EQ(texts.size(), 2u * kEach);
  EXPECT_EQ(allFiles().size(), 2u * kEach);  // no temporary file left either
}

// Puts an environment variable back as it was when the test ends.
struct KeptVariable {
  explicit KeptVariable(const char* name) : name(name) {
    const char* value = std::getenv(name);
    // Copied into a string, since a later setenv may invalidate the pointer that getenv returned.
    if (value != nullptr) kept = value;
  }
  ~KeptVariable() {
    // An empty optional means the variable was not set, which differs from set to an empty text;
    // it is then removed again.
    if (kept) {
      ::setenv(name, kept->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  const char* name;
  std::optional<std::string> kept;
};

TEST(WaveformHistoryPlace, TheStateHomeOrTheHomeDirectory) {
  // Both guards stand before the first setenv, so they hold the values from before the test.
  const KeptVariable state("XDG_STATE_HOME");
  const KeptVariable home("HOME");
  ::setenv("XDG_STATE_HOME", "/srv/state/", 1);
  WaveformHistory history = userWaveformHistory(7);
  EXPECT_EQ(history.directory, "/srv/state/dq2270/history");
  // The state home itself may be missing and be created, so the existing directory is taken to be
  // its parent.
  EXPECT_EQ(history.createdBelow, "/srv");
  EXPECT_EQ(history.depth, 7);
  ::setenv("XDG_STATE_HOME", "relative", 1);
  ::setenv("HOME", "/home/op", 1);
  // A relative state home is passed over and the place below HOME is used; there HOME itself is
  // the directory that must exist.
  history = userWaveformHistory(200);
  EXPECT_EQ(history.directory, "/home/op/.local/state/dq2270/history");
  EXPECT_EQ(history.createdBelow, "/home/op");
}

}  // namespace
}  // namespace dq
