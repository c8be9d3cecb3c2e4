#pragma once
// Failures that tests inject into the file operations, as errno values (0: none), so that
// they can produce what the host would not give them: a full disk, a refused permission
// while running as root, a file system without an exclusive rename or without links, a
// folder that cannot be flushed. The program itself never sets any: a test puts a set in
// place for its thread while a ScopedFileFaults lives.

namespace dq {

struct FileFaults {
  int openErrno = 0;    // every open of a file, for reading or writing
  int writeErrno = 0;   // every write
  int fsyncErrno = 0;   // the flush of a finished file
  int renameErrno = 0;  // the final rename of a replacement or a new file
  // The exclusive rename of a new file (EINVAL or ENOSYS: a file system without it, so
  // that its fallback runs), and the hard link of that fallback (EPERM: none either).
  int exclusiveRenameErrno = 0;
  int linkErrno = 0;
  int folderFsyncErrno = 0;  // the flush of the folder after the rename
};

// Puts the faults in place for the calling thread until it goes; the one before comes
// back then.
class ScopedFileFaults {
 public:
  explicit ScopedFileFaults(const FileFaults& faults);
  ~ScopedFileFaults();
  ScopedFileFaults(const ScopedFileFaults&) = delete;
  ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;

 private:
  const FileFaults* previous_;
};

// The errno of an injected failure of that kind, or 0.
int injectedFileFault(int FileFaults::*which);

}  // namespace dq
