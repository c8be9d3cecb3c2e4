#include "platform/files/exclusive_rename.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/files/file_descriptor.h"
#include "platform/files/file_faults.h"

namespace dq {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

namespace fs = std::filesystem;

// The exclusive rename and both of its fallbacks (forced by the faults, as a file system
// without them gives): each names a new file and never replaces a name that exists.
TEST(ExclusiveRename, EveryWayNamesANewFileAndNeverReplacesOne) {
  struct Case {
    const char* way;
    int renameErrno;
    int linkErrno;
  };
  const Case cases[] = {
      {"exclusive rename", 0, 0},
      {"hard link, rename refused", EINVAL, 0},
      {"hard link, rename missing", ENOSYS, 0},
      {"reserved name, no links either", EINVAL, EPERM},
      {"reserved name, links not supported", ENOSYS, EOPNOTSUPP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    TempDir temp;
    FileFaults faults;
    faults.exclusiveRenameErrno = c.renameErrno;
    faults.linkErrno = c.linkErrno;
    const ScopedFileFaults injected(faults);
    FileDescriptor folder(::open(temp.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.isOpen());

    writeFile(temp.path / "new.tmp", "new");
    ASSERT_EQ(renameWithoutReplacing(folder.get(), "new.tmp", "fresh.csv"), 0);
    EXPECT_EQ(readFile(temp.path / "fresh.csv"), "new");
    EXPECT_FALSE(fs::exists(temp.path / "new.tmp"));

    writeFile(temp.path / "other.tmp", "other");
    EXPECT_EQ(renameWithoutReplacing(folder.get(), "other.tmp", "fresh.csv"), EEXIST);
    EXPECT_EQ(readFile(temp.path / "fresh.csv"), "new");
    EXPECT_EQ(readFile(temp.path / "other.tmp"), "other");  // the caller removes it

    // A link of that name is a name that exists too, whatever it leads to.
    fs::create_symlink(temp.path / "nowhere", temp.path / "link.csv");
    EXPECT_EQ(renameWithoutReplacing(folder.get(), "other.tmp", "link.csv"), EEXIST);
    EXPECT_TRUE(fs::is_symlink(temp.path / "link.csv"));
    EXPECT_FALSE(fs::exists(temp.path / "nowhere"));
  }
}

// A failure other than a missing exclusive rename is the rename's own: no fallback runs.
TEST(ExclusiveRename, OtherFailuresAreReturnedWithoutAFallback) {
  TempDir temp;
  FileFaults faults;
  faults.exclusiveRenameErrno = EDQUOT;
  const ScopedFileFaults injected(faults);
  FileDescriptor folder(::open(temp.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  writeFile(temp.path / "new.tmp", "new");
  EXPECT_EQ(renameWithoutReplacing(folder.get(), "new.tmp", "fresh.csv"), EDQUOT);
  EXPECT_FALSE(fs::exists(temp.path / "fresh.csv"));
  faults = {};
  faults.exclusiveRenameErrno = EINVAL;
  faults.linkErrno = EMLINK;
  EXPECT_EQ(renameWithoutReplacing(folder.get(), "new.tmp", "fresh.csv"), EMLINK);
  EXPECT_FALSE(fs::exists(temp.path / "fresh.csv"));
}

}  // namespace
}  // namespace dq
