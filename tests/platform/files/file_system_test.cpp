#include "platform/files/file_system.h"
#include "support/drive_folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/dos_path.h"
#include "platform/files/file_faults.h"
#include "platform/unexpected_error.h"

namespace dq {
namespace {

using testing::DriveFolders;
using testing::namesIn;
using testing::readFile;
using testing::writeFile;

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

constexpr uid_t kNobody = 65534;

template <typename F>
std::optional<int> errorOf(F&& code) {
  try {
    code();
  } catch (const UnexpectedError& e) {
    return e.errorNumber;
  }
  return std::nullopt;
}

class FileReplacementTest : public ::testing::Test, protected DriveFolders {
 protected:
  void SetUp() override { mapDrive('C', "C", {"DATA"}); }
  fs::path root() const { return temp.path / "C"; }
  void replace(const std::string& dosPath, const std::string& bytes) {
    FileReplacement replacement;
    beginReplacement(replacement, drives, dosPath);
    writeReplacement(replacement, bytes);
    commitReplacement(replacement);
  }
};

TEST_F(FileReplacementTest, ANewFileGetsItsNameAsWrittenAndTheUsualPermissions) {
  replace("C:\\data\\MySet.1", "line\r\n");
  EXPECT_EQ(namesIn(root() / "DATA"), std::vector<std::string>{"MySet.1"});
  EXPECT_EQ(readFile(root() / "DATA" / "MySet.1"), "line\r\n");

  const fs::path reference = temp.path / "plain";
  ::close(::open(reference.c_str(), O_WRONLY | O_CREAT, 0666));
  EXPECT_EQ(modeOf(root() / "DATA" / "MySet.1"), modeOf(reference));
}

TEST_F(FileReplacementTest, TheOldFileStaysUntilTheCommitAndThenIsReplacedWhole) {
  writeFile(root() / "dq22set.1", "old line one that is long\r\nold two\r\nold three\r\n");
  ::chmod((root() / "dq22set.1").c_str(), 0640);
  {
    FileReplacement replacement;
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
    writeReplacement(replacement, "partial");
  }
  EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"DATA", "DQ22SET.1"}));
  EXPECT_EQ(readFile(root() / "DQ22SET.1"), "old\r\n");
  {
    FileReplacement replacement;
    beginReplacement(replacement, drives, "C:\\DQ22SET.2");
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

TEST_F(FileReplacementTest, AnOwnLinkInsideTheDriveIsFollowedAndStaysALink) {
  writeFile(root() / "DATA" / "real.1", "old\r\n");
  fs::create_symlink(root() / "DATA" / "real.1", root() / "LINK.1");
  fs::create_symlink("DATA", root() / "SUB");  // a relative link to a directory
  replace("C:\\link.1", "new\r\n");
  EXPECT_TRUE(fs::is_symlink(root() / "LINK.1"));
  EXPECT_EQ(readFile(root() / "DATA" / "real.1"), "new\r\n");
  replace("C:\\SUB\\REAL.1", "newer\r\n");
  EXPECT_EQ(readFile(root() / "DATA" / "real.1"), "newer\r\n");
  EXPECT_EQ(namesIn(root() / "DATA"), std::vector<std::string>{"real.1"});
}

// Links planted in a shared drive directory: one that leads out of the drive, one of
// another user, one that leads nowhere. Each store is refused before anything is made,
// and the file each link leads to keeps its bytes.
TEST_F(FileReplacementTest, PlantedLinksAreRefusedAndNothingIsTouched) {
  const fs::path outside = temp.path / "elsewhere";
  fs::create_directories(outside);
  writeFile(outside / "victim", "victim\r\n");
  writeFile(root() / "DATA" / "inside", "inside\r\n");
  ::chmod(root().c_str(), 01777);  // a shared directory, sticky and world-writable
  fs::create_symlink(outside / "victim", root() / "OUT.1");
  fs::create_symlink(outside, root() / "OUTDIR");
  fs::create_symlink(root() / "NOWHERE", root() / "DANGLING.1");
  struct Case {
    std::string dosPath;
    int number;
  };
  std::vector<Case> cases = {
      {"C:\\OUT.1", error::permissionDenied},              // leads out of the drive
      {"C:\\OUTDIR\\DQ22SET.1", error::permissionDenied},  // a directory out of it
      {"C:\\OUTDIR\\victim", error::permissionDenied},
      {"C:\\DANGLING.1", error::pathFileAccessError},  // leads to no file
  };
  if (::geteuid() == 0) {
    // Another user's link (nobody's) that stays inside the drive: refused all the same.
    fs::create_symlink(root() / "DATA" / "inside", root() / "THEIRS.1");
    ASSERT_EQ(::lchown((root() / "THEIRS.1").c_str(), kNobody, kNobody), 0);
    cases.push_back({"C:\\THEIRS.1", error::permissionDenied});
    fs::create_symlink(root() / "DATA", root() / "THEIRDIR");
    ASSERT_EQ(::lchown((root() / "THEIRDIR").c_str(), kNobody, kNobody), 0);
    cases.push_back({"C:\\THEIRDIR\\inside", error::permissionDenied});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(errorOf([&] {
                FileReplacement replacement;
                beginReplacement(replacement, drives, c.dosPath);
                writeReplacement(replacement, "new\r\n");
                commitReplacement(replacement);
              }),
              c.number)
        << c.dosPath;
  }
  EXPECT_EQ(readFile(outside / "victim"), "victim\r\n");
  EXPECT_EQ(readFile(root() / "DATA" / "inside"), "inside\r\n");
  EXPECT_EQ(namesIn(outside), std::vector<std::string>{"victim"});
  EXPECT_FALSE(fs::exists(root() / "NOWHERE"));
  for (const std::string& name : namesIn(root())) EXPECT_EQ(name.find(".tmp"), std::string::npos);
}

// The cause of a raised failure, or empty.
template <typename F>
std::string causeOf(F&& code) {
  try {
    code();
  } catch (const UnexpectedError& e) {
    return e.cause != nullptr ? e.cause : "";
  }
  return {};
}

void replaceHostFile(const fs::path& path, const std::string& bytes) {
  FileReplacement replacement;
  beginReplacement(replacement, hostPathOf(path));
  writeReplacement(replacement, bytes);
  commitReplacement(replacement);
}

// A command's FILE through the user's own links in a shared folder: the link to a file
// elsewhere stays a link and the file it names is replaced in its own folder; a link to
// a folder elsewhere leads a new file there.
TEST_F(FileReplacementTest, OwnLinksOnAHostPathAreFollowedAndTheFileReplacedWhereItLives) {
  const fs::path shared = temp.path / "shared";
  const fs::path elsewhere = temp.path / "elsewhere";
  fs::create_directories(shared);
  fs::create_directories(elsewhere);
  ::chmod(shared.c_str(), 01777);
  writeFile(elsewhere / "real.csv", "old");
  fs::create_symlink("../elsewhere/real.csv", shared / "mine.csv");
  fs::create_symlink(elsewhere, shared / "sub");

  replaceHostFile(shared / "mine.csv", "new");
  replaceHostFile(shared / "sub" / "made.csv", "made");
  EXPECT_TRUE(fs::is_symlink(shared / "mine.csv"));
  EXPECT_EQ(readFile(elsewhere / "real.csv"), "new");
  EXPECT_EQ(readFile(elsewhere / "made.csv"), "made");
  EXPECT_EQ(namesIn(elsewhere), (std::vector<std::string>{"made.csv", "real.csv"}));
  EXPECT_EQ(namesIn(shared), (std::vector<std::string>{"mine.csv", "sub"}));
  EXPECT_EQ(writeNewHostFile(hostPathOf(shared / "sub" / "fresh.csv"), "fresh").number, 0);
  EXPECT_EQ(readFile(elsewhere / "fresh.csv"), "fresh");
}

// Another user's links in a shared folder (sticky, writable by everyone): one to a folder
// on the way, one as the file's own name. Each write way is refused with its cause and
// nothing is made or changed; the same links of the folder's owner, or in a folder that
// is not shared, are followed. Root gives the links away.
TEST_F(FileReplacementTest, AnotherUsersLinksInASharedFolderAreRefusedOnEveryWriteWay) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const fs::path shared = temp.path / "shared";
  const fs::path victim = temp.path / "victim";
  fs::create_directories(shared);
  fs::create_directories(victim);
  ::chmod(shared.c_str(), 01777);
  writeFile(victim / "set.txt", "victim");
  fs::create_symlink(victim, shared / "sub");
  fs::create_symlink(victim / "set.txt", shared / "set.txt");
  for (const char* link : {"sub", "set.txt"}) {
    ASSERT_EQ(::lchown((shared / link).c_str(), kNobody, kNobody), 0);
  }
  for (const fs::path& target : {shared / "sub" / "set.txt", shared / "sub" / "new.csv"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(causeOf([&] { replaceHostFile(target, "new"); }), kRefusedLinkCause);
    const FileFailure made = writeNewHostFile(hostPathOf(target), "new");
    EXPECT_EQ(made.number, error::permissionDenied);
    EXPECT_STREQ(made.cause, kRefusedLinkCause);
  }
  EXPECT_EQ(causeOf([&] { replaceHostFile(shared / "set.txt", "new"); }), kRefusedLinkCause);
  // A new file never follows its own name: the link takes the name like any entry.
  EXPECT_EQ(writeNewHostFile(hostPathOf(shared / "set.txt"), "new").number,
            error::fileAlreadyExists);
  EXPECT_EQ(readFile(victim / "set.txt"), "victim");
  EXPECT_EQ(namesIn(victim), std::vector<std::string>{"set.txt"});
  EXPECT_EQ(namesIn(shared), (std::vector<std::string>{"set.txt", "sub"}));

  // The folder's owner's links, and another user's links in a folder that is not shared.
  for (const bool ownedFolder : {true, false}) {
    SCOPED_TRACE(ownedFolder ? "the folder owner's link" : "a folder that is not shared");
    if (ownedFolder) {
      ASSERT_EQ(::chown(shared.c_str(), kNobody, kNobody), 0);
    } else {
      ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
      ::chmod(shared.c_str(), 0755);
    }
    replaceHostFile(shared / "sub" / "set.txt", "through the folder link");
    EXPECT_EQ(readFile(victim / "set.txt"), "through the folder link");
    replaceHostFile(shared / "set.txt", "through the file link");
    EXPECT_EQ(readFile(victim / "set.txt"), "through the file link");
  }
}

// The flush of the folder after the rename fails: the replacement says so (the disk may
// not keep the change), and what stands is the new file, with no temporary file beside it.
TEST_F(FileReplacementTest, AFailingFlushOfTheFolderIsToldAndLeavesTheNewFileInPlace) {
  writeFile(root() / "DQ22SET.1", "old\r\n");
  FileFaults faults;
  faults.folderFsyncErrno = EIO;
  const ScopedFileFaults injected(faults);
  EXPECT_EQ(errorOf([&] { replace("C:\\DQ22SET.1", "new\r\n"); }), error::deviceIoError);
  EXPECT_EQ(readFile(root() / "DQ22SET.1"), "new\r\n");
  EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"DATA", "DQ22SET.1"}));
}

// A write, not a read: a directory whose file system takes no new files is refused (70),
// not missing (53).
TEST_F(FileReplacementTest, ADirectoryThatTakesNoNewFilesRefusesTheStore) {
  ASSERT_TRUE(drives.add('P', "/proc"));
  EXPECT_EQ(errorOf([&] {
              FileReplacement replacement;
              beginReplacement(replacement, drives, "P:\\DQ22SET.1");
            }),
            error::permissionDenied);
}

void setAge(const fs::path& path, int seconds) {
  const timespec when[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST_F(FileReplacementTest, AStoreRemovesTheProgramsOwnStaleTemporaryFiles) {
  const fs::path stale = root() / ".dq2270-ab12cd34.tmp";  // left by a killed store
  const fs::path fresh = root() / ".dq2270-zz99yy88.tmp";  // a store running now
  const fs::path other = root() / ".dq2270-notours.tmp";   // not a name the program makes
  const fs::path link = root() / ".dq2270-11111111.tmp";   // a link, never followed
  const fs::path keep = root() / "DATA" / "keep";
  for (const fs::path& p : {stale, fresh, other, keep}) writeFile(p, "x");
  fs::create_symlink(keep, link);
  setAge(stale, 7200);
  setAge(fresh, 600);
  setAge(other, 7200);
  setAge(link, 7200);
  std::vector<std::string> expected = {".dq2270-11111111.tmp", ".dq2270-notours.tmp",
                                       ".dq2270-zz99yy88.tmp", "DATA", "DQ22SET.1"};
  if (::geteuid() == 0) {
    const fs::path theirs = root() / ".dq2270-0th3rus3.tmp";  // another user's
    writeFile(theirs, "x");
    ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
    setAge(theirs, 7200);
    expected.insert(expected.begin(), ".dq2270-0th3rus3.tmp");
  }
  replace("C:\\DQ22SET.1", "new\r\n");
  EXPECT_EQ(namesIn(root()), expected);
  EXPECT_EQ(readFile(keep), "x");
}

// A child begins a replacement, writes part of it and is then ended by a signal; with
// afterACommit, an earlier replacement has been committed first (the guard's handlers
// stay installed from one write to the next).
int runChildEndedBySignal(const DriveMap& drives, bool withOwnHandler, bool afterACommit) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (withOwnHandler) {
      struct sigaction own {};
      own.sa_handler = [](int) { ::_exit(42); };
      ::sigaction(SIGTERM, &own, nullptr);
    }
    try {
      if (afterACommit) {
        FileReplacement first;
        beginReplacement(first, drives, "C:\\DQ22SET.2");
        writeReplacement(first, "two\r\n");
        commitReplacement(first);
      }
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
  for (const bool afterACommit : {false, true}) {
    SCOPED_TRACE(afterACommit ? "after a commit" : "the first write");
    fs::remove(root() / "DQ22SET.2");
    const std::vector<std::string> expected =
        afterACommit ? std::vector<std::string>{"DATA", "DQ22SET.1", "DQ22SET.2"}
                     : std::vector<std::string>{"DATA", "DQ22SET.1"};
    int status = runChildEndedBySignal(drives, false, afterACommit);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(namesIn(root()), expected);

    // The action that was in place before (the terminal's restore, say) still runs.
    status = runChildEndedBySignal(drives, true, afterACommit);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_EQ(namesIn(root()), expected);
    EXPECT_EQ(readFile(root() / "DQ22SET.1"), "old\r\n");
  }
}

// An action put on the signal after the guard's handlers were installed (a part of the
// program that takes the signals later) goes first; the next guard takes the signal
// again and goes on to that action.
TEST_F(FileReplacementTest, AnActionPutInPlaceAfterAnEarlierWriteStillGetsTheSignal) {
  writeFile(root() / "DQ22SET.1", "old\r\n");
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      FileReplacement first;
      beginReplacement(first, drives, "C:\\DQ22SET.2");
      commitReplacement(first);
      struct sigaction own {};
      own.sa_handler = [](int) { ::_exit(42); };
      ::sigaction(SIGTERM, &own, nullptr);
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
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
  EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"DATA", "DQ22SET.1", "DQ22SET.2"}));
}

// How a signal reaches a child in the middle of a store.
enum class Sender {
  otherProcess,  // kill() from the test process
  kernelHangUp,  // as the kernel sends SIGHUP when the terminal goes (si_code SI_KERNEL)
};

// A child begins a replacement, writes part of it, says so on a pipe and waits; the
// signal then comes as `sender` sends it. Exit 3: the signal was swallowed.
int runChildSignalledDuringAStore(const DriveMap& drives, int sig, Sender sender) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    // The signal as a program started normally meets it (nohup, say, would have it
    // ignored); the guard's handlers that an earlier test put in place stay.
    struct sigaction current {};
    ::sigaction(sig, nullptr, &current);
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) ::signal(sig, SIG_DFL);
    try {
      FileReplacement replacement;
      beginReplacement(replacement, drives, "C:\\DQ22SET.1");
      writeReplacement(replacement, "half");
      if (sender == Sender::kernelHangUp) {
        siginfo_t info{};
        info.si_signo = sig;
        info.si_code = SI_KERNEL;
        ::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::gettid(), sig, &info);
      } else {
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(4);
        ::pause();
      }
    } catch (...) {
    }
    ::_exit(3);
  }
  ::close(ready[1]);
  char byte = 0;
  if (sender == Sender::otherProcess && ::read(ready[0], &byte, 1) == 1) ::kill(child, sig);
  ::close(ready[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST_F(FileReplacementTest, EverySignalThatEndsTheProgramRemovesTheTemporaryFileAndEndsIt) {
  writeFile(root() / "DQ22SET.1", "old\r\n");
  const std::pair<int, Sender> cases[] = {
      {SIGHUP, Sender::kernelHangUp},  {SIGUSR1, Sender::otherProcess},
      {SIGALRM, Sender::otherProcess}, {SIGXCPU, Sender::otherProcess},
      {SIGPIPE, Sender::otherProcess}, {SIGRTMIN + 1, Sender::otherProcess},
  };
  for (const auto& [sig, sender] : cases) {
    const int status = runChildSignalledDuringAStore(drives, sig, sender);
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(sig) << ": status " << status;
    EXPECT_EQ(WTERMSIG(status), sig) << strsignal(sig);
    EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"DATA", "DQ22SET.1"})) << strsignal(sig);
  }
  EXPECT_EQ(readFile(root() / "DQ22SET.1"), "old\r\n");
}

// Beyond the file-size limit the write fails (61) instead of the program ending by
// SIGXFSZ, and no temporary file stays.
TEST_F(FileReplacementTest, AFileSizeLimitIsDiskFullAndLeavesNoTemporaryFile) {
  writeFile(root() / "DQ22SET.1", "old\r\n");
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit limit{0, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::optional<int> number = errorOf([&] {
      FileReplacement replacement;
      beginReplacement(replacement, drives, "C:\\DQ22SET.1");
      writeReplacement(replacement, "new\r\n");
      commitReplacement(replacement);
    });
    ::_exit(number.value_or(0));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by " << strsignal(WTERMSIG(status));
  EXPECT_EQ(WEXITSTATUS(status), error::diskFull);
  EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"DATA", "DQ22SET.1"}));
  EXPECT_EQ(readFile(root() / "DQ22SET.1"), "old\r\n");
}

}  // namespace
}  // namespace dq
