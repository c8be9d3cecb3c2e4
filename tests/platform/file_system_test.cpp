/*
 * Exercises the replacement of a file on a mapped DOS drive: begin, write, then commit or abandon.
 * The fixture gives each test a fresh temporary directory with drive C below it. Outcomes are
 * mostly judged by listing whole directories, so a temporary file left behind shows up as an extra
 * name. Refusals are compared as error numbers, and a terminating signal is sent only inside a
 * forked child.
 */
#include "platform/file_system.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/unexpected_error.h"

namespace dq {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

namespace fs = std::filesystem;

// Sorted because directory_iterator gives entries in no set order. Byte order puts upper case
// first, so "DATA" comes before "dq22set.1" in the expected lists.
std::vector<std::string> namesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The mask 07777 drops the file type and keeps the permission, set-ID and sticky bits. A link
// gives the mode of its target, since stat follows it.
mode_t modeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// An empty result means that nothing was raised, which compares unequal to an expected number, so
// a refusal that never comes fails the test. Other exception types pass through.
template <typename F>
std::optional<int> errorOf(F&& code) {
  try {
    code();
  } catch (const UnexpectedError& e) {
    return e.errorNumber;
  }
  return std::nullopt;
}

class FileReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root() / "DATA");
    drives.add('C', root());
  }
  fs::path root() const { return temp.path / "C"; }
  // Runs the whole sequence in one call. An error from any step goes to the caller, and the local
  // replacement is destroyed on the way out.
  void replace(const std::string& dosPath, const std::string& bytes) {
    FileReplacement replacement;
    beginReplacement(replacement, drives, dosPath);
    writeReplacement(replacement, bytes);
    commitReplacement(replacement);
  }

  TempDir temp;
  DriveMap drives;
};

TEST_F(FileReplacementTest, ANewFileGetsItsNameAsWrittenAndTheUsualPermissions) {
  replace("C:\\data\\MySet.1", "line\r\n");
  EXPECT_EQ(namesIn(root() / "DATA"), std::vector<std::string>{"MySet.1"});
  EXPECT_EQ(readFile(root() / "DATA" / "MySet.1"), "line\r\n");

  // Mode 0666 is cut down by the umask, for example to 0644 under 022. The two modes agree only if
  // a new file gets the same treatment.
  const fs::path reference = temp.path / "plain";
  ::close(::open(reference.c_str(), O_WRONLY | O_CREAT, 0666));
  EXPECT_EQ(modeOf(root() / "DATA" / "MySet.1"), modeOf(reference));
}

TEST_F(FileReplacementTest, TheOldFileStaysUntilTheCommitAndThenIsReplacedWhole) {
  // The old text is longer than the new one, so overwriting in place without cutting the file
  // would leave a visible tail.
  writeFile(root() / "dq22set.1", "old line one that is long\r\nold two\r\nold three\r\n");
  ::chmod((root() / "dq22set.1").c_str(), 0640);
  {
    FileReplacement replacement;
    // The typed name differs in case from the one on disk. The commit has to keep the existing
    // spelling and not add a second file.
    beginReplacement(replacement, drives, "C:\\DQ22SET.1");
    writeReplacement(replacement, "new\r\n");
    EXPECT_EQ(readFile(root() / "dq22set.1"),
              "old line one that is long\r\nold two\r\nold three\r\n");
    // The content in progress is in a temporary file of the same directory whose name
    // no settings file lookup (name "." number) can match.
    EXPECT_EQ(replacement.temporary.parent_path(), root());
    EXPECT_TRUE(replacement.temporary.filename().string().ends_with(".tmp"));
    EXPECT_TRUE(fs::exists(replacement.temporary));
    commitReplacement(replacement);
  }
  EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"DATA", "dq22set.1"}));
  EXPECT_EQ(readFile(root() / "dq22set.1"), "new\r\n");
  EXPECT_EQ(modeOf(root() / "dq22set.1"), 0640u);
}

TEST_F(FileReplacementTest, AnAbandonedReplacementLeavesTheOldFileAndNoTemporaryFile) {
  writeFile(root() / "DQ22SET.1", "old\r\n");
  {
    FileReplacement replacement;
    beginReplacement(replacement, drives, "C:\\DQ22SET.1");
    // There is no commit, so leaving the scope must clean up through the destructor.
    writeReplacement(replacement, "partial");
  }
  EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"DATA", "DQ22SET.1"}));
  EXPECT_EQ(readFile(root() / "DQ22SET.1"), "old\r\n");
  {
    FileReplacement replacement;
    beginReplacement(replacement, drives, "C:\\DQ22SET.2");
    // An explicit abandon cleans up at once, which is why the listing is taken while the object
    // still exists.
    abandonReplacement(replacement);
    EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"DATA", "DQ22SET.1"}));
  }
}

TEST_F(FileReplacementTest, TargetsThatCannotBeReplacedAreRefusedBeforeAnythingIsWritten) {
  writeFile(root() / "RO.1", "keep\r\n");
  ::chmod((root() / "RO.1").c_str(), 0444);
  const std::pair<std::string, int> cases[] = {
      {"C:\\RO.1", error::pathFileAccessError},    // read-only file, also for root
      {"C:\\DATA", error::pathFileAccessError},    // a directory named as a file
      {"C:\\DATA\\", error::pathFileAccessError},  // no file name at all
      {"C:\\NODIR\\X.1", error::pathNotFound},
      {"C:\\" + std::string(300, 'N') + ".1", error::badFileName},
      {"Q:\\X.1", error::pathNotFound},
  };
  for (const auto& [dosPath, number] : cases) {
    // The lambda captures this copy because some compilers do not accept capturing a structured
    // binding.
    const std::string path = dosPath;
    EXPECT_EQ(errorOf([&] {
                FileReplacement replacement;
                beginReplacement(replacement, drives, path);
              }),
              number)
        << dosPath;
  }
  EXPECT_EQ(readFile(root() / "RO.1"), "keep\r\n");
  EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"DATA", "RO.1"}));
}

TEST_F(FileReplacementTest, ASymbolicLinkIsFollowedAndStaysALink) {
  fs::create_directories(temp.path / "elsewhere");
  writeFile(temp.path / "elsewhere" / "real.1", "old\r\n");
  fs::create_symlink(temp.path / "elsewhere" / "real.1", root() / "LINK.1");
  // Renaming over LINK.1 itself would turn the link into a plain file, so the new content has to
  // take the place of real.1 in its own directory.
  replace("C:\\link.1", "new\r\n");
  EXPECT_TRUE(fs::is_symlink(root() / "LINK.1"));
  EXPECT_EQ(readFile(temp.path / "elsewhere" / "real.1"), "new\r\n");
  EXPECT_EQ(namesIn(temp.path / "elsewhere"), std::vector<std::string>{"real.1"});
}

TEST_F(FileReplacementTest, SignalHandlersAreInPlaceOnlyWhileATemporaryFileExists) {
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  {
    FileReplacement replacement;
    beginReplacement(replacement, drives, "C:\\X.1");
    struct sigaction during {};
    ::sigaction(SIGTERM, nullptr, &during);
    // On Linux sa_handler and sa_sigaction share storage, so the comparison works for either kind
    // of handler.
    EXPECT_NE(during.sa_sigaction, before.sa_sigaction);
    writeReplacement(replacement, "x\r\n");
    commitReplacement(replacement);
    // Read before the scope ends, so it is the commit and not the destructor that has to restore
    // the action.
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
  }
}

// A child begins a replacement, writes part of it and is then ended by a signal.
int runChildEndedBySignal(const DriveMap& drives, bool withOwnHandler) {
  // The child shares the directory on disk, so the parent can inspect what it left there.
  const pid_t child = ::fork();
  if (child == 0) {
    if (withOwnHandler) {
      struct sigaction own {};
      // Exit code 42 shows that this action ran. Since _exit runs no destructors, the temporary
      // file must already have been removed by then.
      own.sa_handler = [](int) { ::_exit(42); };
      ::sigaction(SIGTERM, &own, nullptr);
    }
    // No exception may carry the child back into the test framework. Exit code 3 means that a step
    // failed or the signal did not end the child.
    try {
      FileReplacement replacement;
      beginReplacement(replacement, drives, "C:\\DQ22SET.1");
      writeReplacement(replacement, "half");
      ::kill(::getpid(), SIGTERM);
    } catch (...) {
    }
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST_F(FileReplacementTest, ATerminatingSignalRemovesTheTemporaryFileAndStillEndsTheProgram) {
  writeFile(root() / "DQ22SET.1", "old\r\n");
  int status = runChildEndedBySignal(drives, false);
  // The child has to die of the signal itself and not exit normally, so that its parent can see
  // the cause.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"DATA", "DQ22SET.1"}));

  // The action that was in place before (the terminal's restore, say) still runs.
  status = runChildEndedBySignal(drives, true);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
  EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"DATA", "DQ22SET.1"}));
  EXPECT_EQ(readFile(root() / "DQ22SET.1"), "old\r\n");
}

}  // namespace
}  // namespace dq
