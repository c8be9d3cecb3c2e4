// Saving the waveform in memory as the first free numbered file: the numbers taken in any
// case of the name, an existing file never replaced, and every failure a notice with its
// error number that leaves no file and no temporary file behind.
#include "storage/waveform_save.h"
#include "storage/waveform_reader.h"
#include "support/drive_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gpib/backends.h"
#include "platform/files/dos_path.h"
#include "platform/files/file_faults.h"
#include "platform/files/file_system.h"
#include "support/scripted_console.h"

namespace dq {
namespace {

using testing::DriveFolders;
using testing::namesIn;
using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;

// Saves a known waveform to a mapped drive C and compares the notice, the names in the host folder
// and the file read back. The drive starts with one folder, Data, which therefore appears in each
// full listing of the root. Tests change the state between calls of save(), and each call builds a
// new Program from it, so the number a save takes has to come from the files already in the
// folder.
struct WaveformSaveTest : ::testing::Test, DriveFolders {
  WaveformSaveTest() {
    mapDrive('C', "C", {"Data"});
    state.storagePath = "C:\\";
    state.waveformFileName = "DQ22WFM";
    state.verticalScale = 0.00078125f;
    state.horizontalScale = 3.90625e-06;
    state.groundReference = -1;
    // The samples rise from 0 to 1533 without repeating, so a shifted or swapped point would show
    // in the comparison.
    for (int i = 0; i < kWaveformPoints; ++i) state.waveform[static_cast<std::size_t>(i)] = 3 * i;
    origin.kind = AcquisitionKind::averaged;
    origin.averages = 8;
    // Ends in 123 ms, so a time cut to whole seconds would not compare equal.
    origin.acquiredUtcMs = 1798612200123;
  }
  fs::path root() const { return temp.path / "C"; }
  std::string save() {
    Program program{state, t.console, driver, &drives};
    program.waveformOrigin = origin;
    return saveWaveformInMemory(program, "dq2270 1.2.3");
  }

  ProgramState state;
  WaveformOrigin origin;
  testing::ScriptedConsole t;
  // Declared before the reference below, which is bound to the object this pointer owns; members
  // are initialised in the order of their declaration.
  std::unique_ptr<GpibDriver> noDriver = makeNoneDriver();
  GpibDriver& driver = *noDriver;
};

TEST_F(WaveformSaveTest, EachSaveTakesTheLowestFreeNumberAndHoldsTheRecordInMemory) {
  EXPECT_EQ(save(), "Saved C:\\DQ22WFM1.CSV");
  EXPECT_EQ(save(), "Saved C:\\DQ22WFM2.CSV");
  EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"DQ22WFM1.CSV", "DQ22WFM2.CSV", "Data"}));
  const WaveformFileParse parse = parseWaveformFile(readFile(root() / "DQ22WFM2.CSV"));
  ASSERT_TRUE(parse.record);
  EXPECT_EQ(parse.record->samples, state.waveform);
  EXPECT_EQ(parse.record->voltsPerCount, state.verticalScale);
  EXPECT_EQ(parse.record->secondsPerPoint, state.horizontalScale);
  EXPECT_EQ(parse.record->groundReference, -1);
  EXPECT_EQ(parse.record->origin, origin);
  // 44 bytes are exactly the first two lines, 20 and 24 with their line ends; the program text
  // given to the save appears in the second.
  EXPECT_EQ(readFile(root() / "DQ22WFM1.CSV").substr(0, 44),
            "# dq2270 waveform 1\n# program: dq2270 1.2.3\n");
}

TEST_F(WaveformSaveTest, NumbersTakenInAnyCaseArePassedOverAndNoFileIsReplaced) {
  writeFile(root() / "dq22wfm1.csv", "mine");
  writeFile(root() / "DQ22WFM3.CSV", "also mine");
  // Number 1 is taken by a name in small letters, although a host that tells case apart would
  // allow both files. The next save finds 1, 2 and 3 taken and gets 4.
  EXPECT_EQ(save(), "Saved C:\\DQ22WFM2.CSV");
  EXPECT_EQ(save(), "Saved C:\\DQ22WFM4.CSV");
  EXPECT_EQ(readFile(root() / "dq22wfm1.csv"), "mine");
  EXPECT_EQ(readFile(root() / "DQ22WFM3.CSV"), "also mine");
  // The path and name of the defaults editor, in a directory of any case.
  state.storagePath = "c:\\DATA\\";
  state.waveformFileName = "run";
  // The notice repeats the path as typed, while the file lands in the host folder spelled Data.
  EXPECT_EQ(save(), "Saved c:\\DATA\\run1.CSV");
  EXPECT_EQ(namesIn(root() / "Data"), (std::vector<std::string>{"run1.CSV"}));
}

TEST_F(WaveformSaveTest, AFailureIsANoticeWithItsNumberAndLeavesNothingBehind) {
  FileFaults faults;
  ScopedFileFaults injected(faults);
  struct Case {
    // A pointer to member picks the one step of the save that fails in this case.
    int FileFaults::*which;
    int errnoValue;
    const char* notice;
  };
  const Case cases[] = {
      {&FileFaults::writeErrno, ENOSPC, "Not saved: disk full (error 61)"},
      {&FileFaults::openErrno, EROFS, "Not saved: permission denied (error 70)"},
      {&FileFaults::fsyncErrno, EIO, "Not saved: device I/O error (error 57)"},
      {&FileFaults::renameErrno, EDQUOT, "Not saved: disk full (error 61)"},
      // After the rename: the name that may not last is taken back.
      {&FileFaults::folderFsyncErrno, EIO, "Not saved: device I/O error (error 57)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    // Clears the fault of the case before; the object is changed in place because the injection
    // was set up with it once, above the loop.
    faults = {};
    faults.*c.which = c.errnoValue;
    EXPECT_EQ(save(), c.notice);
    // Holds for the last case too, where the file already had its final name when the folder's
    // sync failed.
    EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"Data"}));
  }
  // From here no fault is injected: the errors come from the path and the name themselves.
  faults = {};
  state.storagePath = "C:\\NOWHERE\\";
  EXPECT_EQ(save(), "Not saved: path not found (error 76)");
  // A drive letter without a mapping gives the same error as a missing folder.
  state.storagePath = "Q:\\";
  EXPECT_EQ(save(), "Not saved: path not found (error 76)");
  state.storagePath = "C:\\";
  state.waveformFileName = std::string(300, 'W');
  EXPECT_EQ(save(), "Not saved: bad file name (error 64)");
  EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"Data"}));
}

TEST(WriteNewFile, NeverReplacesAFileNorLeavesATemporaryOne) {
  DriveFolders c;
  const fs::path root = c.mapDrive('C');
  EXPECT_EQ(writeNewFile(c.drives, "C:\\A.CSV", "one"), 0);
  EXPECT_EQ(readFile(root / "A.CSV"), "one");
  // The name differs only in case, so it counts as the same file: 58 is returned and the first
  // text stays.
  EXPECT_EQ(writeNewFile(c.drives, "C:\\a.csv", "two"), 58);
  EXPECT_EQ(readFile(root / "A.CSV"), "one");
  fs::create_directory(root / "D.CSV");
  // A directory holds its name just as a file does.
  EXPECT_EQ(writeNewFile(c.drives, "C:\\D.CSV", "three"), 58);
  // A path with no file name gets an error of its own, 75, not the one for a name already taken.
  EXPECT_EQ(writeNewFile(c.drives, "C:\\", "four"), 75);
  EXPECT_EQ(namesIn(root), (std::vector<std::string>{"A.CSV", "D.CSV"}));
}

}  // namespace
}  // namespace dq
