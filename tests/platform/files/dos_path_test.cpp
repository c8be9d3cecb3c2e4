/*
 * Checks how DOS paths turn into host paths, and which error number comes out when they cannot. A
 * DriveMap supplies the directory of the drive, and resolving walks the rest of the path to a
 * HostPath with a directory, a name and whether the file exists. Opening for reading and replacing
 * a file are then tested with the same kind of paths. The environment and the current folder
 * belong to the whole process, so tests that change them put them back.
 */
#include "platform/files/dos_path.h"
#include "support/drive_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_faults.h"
#include "platform/files/file_system.h"
#include "platform/unexpected_error.h"

namespace dq {
namespace {

using testing::DriveFolders;
using testing::namesIn;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

namespace fs = std::filesystem;

// The error number that running the code raises, or nothing.
template <typename F>
std::optional<int> errorOf(F&& code) {
  try {
    code();
  } catch (const UnexpectedError& e) {
    return e.errorNumber;
  }
  // Nothing was raised, which compares unequal to any expected number, so a missing refusal fails
  // the test.
  return std::nullopt;
}

// An environment variable set for one test and put back afterwards.
struct ScopedEnv {
  std::string name;
  // Empty when the variable was not set at all. That differs from a variable set to empty text,
  // which the destructor sets again instead of removing.
  std::optional<std::string> old;
  // A null value removes the variable for the duration of the test.
  ScopedEnv(std::string n, const char* value) : name(std::move(n)) {
    // The old text is copied now, because a later setenv may change the storage that getenv points
    // to.
    if (const char* was = std::getenv(name.c_str())) old = was;
    if (value != nullptr) {
      ::setenv(name.c_str(), value, 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  // Runs at the end of the scope, also when a failed ASSERT leaves the test early.
  ~ScopedEnv() {
    if (old) {
      ::setenv(name.c_str(), old->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
};

// The folders on disk are spelled "DATA" on drive C and "Data" on drive D, so a result shows
// whether the spelling came from the disk or from the typed path.
class DosPathTest : public ::testing::Test, protected DriveFolders {
 protected:
  void SetUp() override {
    mapDrive('c', "c", {"DATA"});
    mapDrive('D', "d", {"Data"});
  }
  fs::path c() const { return temp.path / "c"; }
  fs::path d() const { return temp.path / "d"; }
};

TEST(DefaultDriveMap, DriveCLiesUnderTheUserDataDirectoryAndIsMadeWhenFirstUsed) {
  TempDir temp;
  const fs::path xdg = temp.path / "xdg";
  {
    ScopedEnv env("XDG_DATA_HOME", xdg.c_str());
    const DriveMap drives = defaultDriveMap();
    // Only temp.path exists at the start. Once the path is resolved, xdg and the two folders below
    // it must have been made.
    const HostPath host = resolveDosPath(drives, "C:\\DQ22SET.1");
    EXPECT_EQ(host.directory, xdg / "dq2270" / "C");
    EXPECT_EQ(host.name, "DQ22SET.1");
    EXPECT_TRUE(fs::is_directory(xdg / "dq2270" / "C"));
    EXPECT_EQ(drives.find('D'), nullptr);
  }
  {
    ScopedEnv env("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", temp.path.c_str());
    const HostPath host = resolveDosPath(defaultDriveMap(), "C:\\DQ22SET.100");
    EXPECT_EQ(host.full(), temp.path / ".local/share/dq2270/C/DQ22SET.100");
  }
  {
    ScopedEnv env("XDG_DATA_HOME", "relative/dir");  // not absolute: ignored
    ScopedEnv home("HOME", temp.path.c_str());
    EXPECT_EQ(defaultDriveMap().find('C')->directory, temp.path / ".local/share/dq2270/C");
  }
}

// Only the program's own folders are made, below a home directory (or a parent of
// $XDG_DATA_HOME) that exists; a missing one is said before the screen is taken, and a
// store then finds no path (76) and makes nothing.
TEST(DefaultDriveMap, NothingIsMadeAboveAHomeThatDoesNotExist) {
  TempDir temp;
  const fs::path missing = temp.path / "nonexistent-home";
  // The home is missing in both rounds. It is reached through HOME in the first and as the parent
  // of XDG_DATA_HOME in the second.
  for (const bool viaXdg : {false, true}) {
    // The temporary path lives until the end of this declaration, which is long enough because
    // setenv copies the text.
    ScopedEnv xdg("XDG_DATA_HOME", viaXdg ? (missing / "data").c_str() : nullptr);
    ScopedEnv home("HOME", missing.c_str());
    const DriveMap drives = defaultDriveMap();
    // Stays 0 if nothing is raised, which then fails the comparison below.
    int number = 0;
    try {
      resolveDosPath(drives, "C:\\DQ22SET.1");
    } catch (const UnexpectedError& e) {
      number = e.errorNumber;
    }
    EXPECT_EQ(number, error::pathNotFound) << viaXdg;
    // A failed resolve must not leave the first few folders of the path behind.
    EXPECT_FALSE(fs::exists(missing)) << viaXdg;
    const std::string problem = defaultDriveProblem(drives);
    // With XDG_DATA_HOME set to the "data" folder, the message still names the missing parent, the
    // first thing the user would have to put right.
    EXPECT_NE(problem.find(missing.string() + " does not exist"), std::string::npos) << problem;
    EXPECT_NE(problem.find("--drive C=DIR"), std::string::npos) << problem;

    DriveMap mapped = drives;
    // Mapping C explicitly replaces the default drive, and the complaint about the default goes
    // away with it.
    ASSERT_TRUE(mapped.add('C', temp.path));
    EXPECT_EQ(defaultDriveProblem(mapped), "");
  }
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", temp.path.c_str());
  // The home exists here although .local/share does not yet, and that is no problem, since those
  // folders can be made below it.
  EXPECT_EQ(defaultDriveProblem(defaultDriveMap()), "");
}

// The --drive option's text itself is the command line's (tests/app/command_line_test.cpp).
TEST(DriveMapping, ALetterOfEitherCaseMapsAndANonLetterDoesNot) {
  DriveMap drives = defaultDriveMap();
  EXPECT_TRUE(drives.add('d', "/srv/dq"));
  ASSERT_NE(drives.find('D'), nullptr);
  EXPECT_EQ(drives.find('d')->directory, "/srv/dq");
  // A directory mapped by letter has to exist already. With this flag off, resolving a path on the
  // drive does not create it.
  EXPECT_FALSE(drives.find('D')->createWhenNeeded);
  EXPECT_TRUE(drives.add('C', "/srv/c"));
  EXPECT_EQ(drives.find('C')->directory, "/srv/c");
  for (const char bad : {'1', '=', ' ', '\0'}) {
    // Printed as a number because a space or a null character would not be readable in the
    // message.
    EXPECT_FALSE(drives.add(bad, "/x")) << int(bad);
    EXPECT_EQ(drives.find(bad), nullptr) << int(bad);
  }
  // A valid letter with an empty directory is refused too, and no entry is left behind for it.
  EXPECT_FALSE(drives.add('E', ""));
  EXPECT_EQ(drives.find('E'), nullptr);
}

TEST_F(DosPathTest, ProgramBuiltNamesLandWhereTheirDosPathsSay) {
  struct Case {
    const char* dosPath;
    fs::path directory;
    const char* name;
  };
  // In the last case the first ".." is already at the root of D and stays there, DATA goes down
  // one level, the next ".." comes back up and the last one stays put. The result is name Y in the
  // root of D.
  const Case cases[] = {
      {"C:\\DQ22SET.1", c(), "DQ22SET.1"},
      {"C:\\DATADQ22SET.3", c(), "DATADQ22SET.3"},  // a path set without a closing "\"
      {"D:\\DATA\\MYSET..7", d() / "Data", "MYSET..7"},
      {"DQ22SET.5", c(), "DQ22SET.5"},       // no drive: C
      {"C:DATA\\X.1", c() / "DATA", "X.1"},  // no leading "\": from the root
      {"c:/data/x.1", c() / "DATA", "x.1"},  // "/" separates, any case
      {"C:\\\\DATA\\\\X.1", c() / "DATA", "X.1"},
      {"C:\\DATA\\.\\X.1", c() / "DATA", "X.1"},
      {"C:\\DATA\\..\\X.1", c(), "X.1"},
      {"C:\\..\\..\\X.1", c(), "X.1"},  // never above the root
      {"D:..\\DATA\\..\\..\\Y", d(), "Y"},
  };
  for (const Case& test : cases) {
    const HostPath host = resolveDosPath(drives, test.dosPath);
    EXPECT_EQ(host.directory, test.directory) << test.dosPath;
    EXPECT_EQ(host.name, test.name) << test.dosPath;
    // None of these files exists. Resolving needs only the directories, and a new name keeps the
    // case in which it was typed.
    EXPECT_FALSE(host.exists) << test.dosPath;
  }
}

TEST_F(DosPathTest, PathsThatNameADirectoryHaveNoFileName) {
  // A bare drive, a closing separator and a final "." or ".." all end on a directory. The empty
  // name is how a caller can tell.
  for (const char* dosPath : {"C:\\", "C:", "C:\\DATA\\", "C:\\DATA\\.", "C:\\DATA\\.."}) {
    EXPECT_TRUE(resolveDosPath(drives, dosPath).name.empty()) << dosPath;
  }
  // The ".." still takes effect on the directory, even though no file name follows it.
  EXPECT_EQ(resolveDosPath(drives, "C:\\DATA\\..").directory, c());
}

TEST_F(DosPathTest, ExistingNamesMatchWithoutRegardToCaseAndTheExactSpellingWins) {
  writeFile(c() / "dq22set.1", "old");
  HostPath host = resolveDosPath(drives, "C:\\DQ22SET.1");
  EXPECT_TRUE(host.exists);
  EXPECT_EQ(host.name, "dq22set.1");

  // Both spellings can exist side by side on a case-sensitive host. The typed "dq22set.2" equals
  // neither, and "DQ22SET.2" sorts first because "Q" (0x51) comes before "q" (0x71) at the second
  // letter.
  writeFile(c() / "Dq22Set.2", "a");
  writeFile(c() / "DQ22SET.2", "b");
  host = resolveDosPath(drives, "c:\\dq22set.2");
  EXPECT_EQ(host.name, "DQ22SET.2");  // the first in byte order among the matches
  EXPECT_EQ(resolveDosPath(drives, "C:\\Dq22Set.2").name, "Dq22Set.2");
}

// The program's names are PC character codes ("S\x82" is "Sé"), the host's UTF-8.
TEST_F(DosPathTest, NamesBeyondAsciiAreUtf8OnTheHostAndMatchAcrossCase) {
  // A new name takes its UTF-8 spelling.
  HostPath host = resolveDosPath(drives, "C:\\S\x82..1");
  EXPECT_FALSE(host.exists);
  EXPECT_EQ(host.name, "S\xC3\xA9..1");
  // Existing UTF-8 names match in either case, accented letters too (É is 0x90).
  writeFile(c() / "S\xC3\x89..2", "x");
  host = resolveDosPath(drives, "C:\\s\x82..2");
  EXPECT_TRUE(host.exists);
  EXPECT_EQ(host.name, "S\xC3\x89..2");
  // A UTF-8 directory is reached by typing its name: "Données" as DONN\x90ES.
  fs::create_directories(c() / "Donn\xC3\xA9\x65s");
  // The letter E is written as \x45 because a hexadecimal escape takes in every hex digit after
  // it, so "\x90E" would be read as one number. S is no hex digit and can follow directly. The
  // \x65 in the folder name is there for the same reason.
  host = resolveDosPath(drives, "C:\\DONN\x90\x45S\\X.1");
  EXPECT_EQ(host.directory, c() / "Donn\xC3\xA9\x65s");
  // Greek letters fold too (\xE4 is Σ, \xE5 σ), and ß stays itself.
  writeFile(c() / "\xCF\x83\xC3\x9F.3", "x");
  EXPECT_TRUE(resolveDosPath(drives, "C:\\\xE4\xE1.3").exists);
  // A name stored with the PC codes themselves (not UTF-8) is still found.
  writeFile(c() / "S\x82..4", "old");
  host = resolveDosPath(drives, "C:\\S\x82..4");
  EXPECT_TRUE(host.exists);
  // The name comes back with the bytes that are on disk and not in its UTF-8 form, which would
  // name a different file.
  EXPECT_EQ(host.name, "S\x82..4");
}

TEST(DosNames, ConvertBetweenPcCodesAndUtf8BothWays) {
  struct Case {
    std::string pc;
    std::string host;
  };
  const Case cases[] = {
      {"DQ22SET.1", "DQ22SET.1"},
      {"S\x82", "S\xC3\xA9"},                        // é
      {"\x8E\x99\x9A", "\xC3\x84\xC3\x96\xC3\x9C"},  // ÄÖÜ
      {"\xE6", "\xC2\xB5"},                          // µ
      {"\xB0", "\xE2\x96\x91"},                      // ░
  };
  // Each pair is converted in both directions, so none of these characters may be lost or replaced
  // on the way.
  for (const Case& c : cases) {
    EXPECT_EQ(hostNameOf(c.pc), c.host);
    EXPECT_EQ(pcNameOf(c.host), c.pc);
  }
  EXPECT_EQ(pcNameOf("\xE2\x82\xAC"), std::nullopt);  // € is not a PC character
  EXPECT_EQ(pcNameOf("S\x82"), "S\x82");              // not UTF-8: the PC code itself
}

TEST_F(DosPathTest, AFileDoesNotStandInForADirectoryOfTheSameName) {
  writeFile(c() / "SUB", "a file");
  // The name SUB matches, but only as a file, so the step into a directory fails.
  EXPECT_EQ(errorOf([&] { resolveDosPath(drives, "C:\\SUB\\X.1"); }), error::pathNotFound);
  fs::create_directories(c() / "sub");
  // The file has the exact spelling and the directory only matches without regard to case. For a
  // directory part of the path, the directory still has to be chosen.
  EXPECT_EQ(resolveDosPath(drives, "C:\\SUB\\X.1").directory, c() / "sub");
}

TEST_F(DosPathTest, MissingDirectoriesAndUnknownDrivesArePathNotFound) {
  EXPECT_EQ(errorOf([&] { resolveDosPath(drives, "C:\\NODIR\\DQ22SET.1"); }), error::pathNotFound);
  EXPECT_EQ(errorOf([&] { resolveDosPath(drives, "E:\\DQ22SET.1"); }), error::pathNotFound);
  DriveMap missingRoot;
  missingRoot.add('C', temp.path / "gone");  // a mapped directory is not made
  EXPECT_EQ(errorOf([&] { resolveDosPath(missingRoot, "C:\\DQ22SET.1"); }), error::pathNotFound);
  EXPECT_FALSE(fs::exists(temp.path / "gone"));
}

// A command's relative FILE in a current folder that was removed: the folder is not
// found (76), not a crash of the program.
TEST_F(DosPathTest, AHostPathInARemovedCurrentFolderIsPathNotFound) {
  const fs::path previous = fs::current_path();
  const fs::path gone = temp.path / "gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  fs::remove(gone);
  const std::optional<int> number = errorOf([&] { hostPathOf("x.csv"); });
  // Put back before the check, so that a current folder that exists is in place again for whatever
  // runs next.
  fs::current_path(previous);
  EXPECT_EQ(number, error::pathNotFound);
}

TEST_F(DosPathTest, OpeningForReadingFindsTheFileOrGivesTheFileErrors) {
  writeFile(c() / "DATA" / "Set.1", "abc\r\n");
  InputFile file = openForReading(drives, "C:\\data\\SET.1");
  EXPECT_EQ(readAll(file, 100), "abc\r\n");

  // A missing file in an existing directory and a missing directory on the way give different
  // numbers, so a caller can tell the two apart.
  EXPECT_EQ(errorOf([&] { openForReading(drives, "C:\\DQ22SET.9"); }), error::fileNotFound);
  EXPECT_EQ(errorOf([&] { openForReading(drives, "C:\\NODIR\\DQ22SET.9"); }), error::pathNotFound);
  // A directory does exist under this name, so the answer is an access error and not a missing
  // file.
  EXPECT_EQ(errorOf([&] { openForReading(drives, "C:\\DATA"); }), error::pathFileAccessError);
  EXPECT_EQ(errorOf([&] { openForReading(drives, "C:\\"); }), error::pathFileAccessError);
  const std::string tooLong = "C:\\" + std::string(300, 'N') + ".1";
  EXPECT_EQ(errorOf([&] { openForReading(drives, tooLong); }), error::badFileName);
}

TEST_F(DosPathTest, ReadingStopsAtTheLimit) {
  writeFile(c() / "BIG.1", std::string(10000, 'x'));
  InputFile file = openForReading(drives, "C:\\BIG.1");
  // The file has 10000 bytes and the limit is 5000. Reaching the limit ends the reading without an
  // error.
  EXPECT_EQ(readAll(file, 5000).size(), 5000u);
}

TEST_F(DosPathTest, InjectedPermissionAndFullDiskFailuresGiveTheirNumbersAndKeepTheOldFile) {
  writeFile(c() / "DQ22SET.1", "old\r\n");
  FileFaults faults;
  // Changes made to faults after this line still take effect. Each block below sets one failure
  // and clears it again, so that the next block fails only at its own step.
  ScopedFileFaults injected(faults);

  faults.openErrno = EACCES;
  EXPECT_EQ(errorOf([&] { openForReading(drives, "C:\\DQ22SET.1"); }), error::permissionDenied);
  EXPECT_EQ(errorOf([&] {
              FileReplacement replacement;
              beginReplacement(replacement, drives, "C:\\DQ22SET.1");
            }),
            error::permissionDenied);
  // DQ22SET.2 does not exist, so this is a new file refused by a read-only file system, where the
  // block above had an existing one.
  faults.openErrno = EROFS;
  EXPECT_EQ(errorOf([&] {
              FileReplacement replacement;
              beginReplacement(replacement, drives, "C:\\DQ22SET.2");
            }),
            error::permissionDenied);
  faults.openErrno = 0;

  faults.writeErrno = ENOSPC;
  EXPECT_EQ(errorOf([&] {
              FileReplacement replacement;
              beginReplacement(replacement, drives, "C:\\DQ22SET.1");
              writeReplacement(replacement, "new\r\n");
            }),
            error::diskFull);
  faults.writeErrno = 0;

  // The flush fails during the commit, after all the bytes were accepted. The new file must not
  // have taken the old one's name by then.
  faults.fsyncErrno = EIO;
  EXPECT_EQ(errorOf([&] {
              FileReplacement replacement;
              beginReplacement(replacement, drives, "C:\\DQ22SET.1");
              writeReplacement(replacement, "new\r\n");
              commitReplacement(replacement);
            }),
            error::deviceIoError);
  faults.fsyncErrno = 0;

  // Here writing and flushing succeed and only the final rename fails, so a complete temporary
  // file has to be removed again.
  faults.renameErrno = EXDEV;
  EXPECT_EQ(errorOf([&] {
              FileReplacement replacement;
              beginReplacement(replacement, drives, "C:\\DQ22SET.1");
              writeReplacement(replacement, "new\r\n");
              commitReplacement(replacement);
            }),
            error::deviceIoError);

  // Checked once for all the failed stores above. The old bytes stand, DQ22SET.2 was never made
  // and no temporary file is left.
  EXPECT_EQ(readFile(c() / "DQ22SET.1"), "old\r\n");
  EXPECT_EQ(namesIn(c()), (std::vector<std::string>{"DATA", "DQ22SET.1"}));
}

TEST(FileErrorNumber, HostFailuresMapToTheProgramsFileErrors) {
  // The numbers are written out instead of using the named constants, so a changed constant would
  // show up here. Several host errors may share a number: a full disk and an exhausted quota both
  // give 61.
  const std::pair<int, int> cases[] = {
      {ENOENT, 53}, {ENOTDIR, 76}, {ENOSPC, 61}, {EDQUOT, 61}, {ENAMETOOLONG, 64},
      {EMFILE, 67}, {ENFILE, 67},  {EACCES, 70}, {EPERM, 70},  {EROFS, 70},
      {EISDIR, 75}, {EIO, 57},     {ENXIO, 57},  {ENOMEM, 7},  {EINVAL, 64},
  };
  for (const auto& [host, number] : cases) EXPECT_EQ(fileErrorNumber(host), number) << host;
}

}  // namespace
}  // namespace dq
