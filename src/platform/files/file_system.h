#pragma once
// The file operations of the program on DOS paths: reading a file whole, and replacing a
// file so that its old content stays until the new one is complete on disk. Host failures
// become the program's file error numbers, raised as UnexpectedError.
#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/dos_path.h"

namespace dq {

// Failures to inject, as errno values (0: none), so that tests can produce errors that
// the host would not give them (a full disk, a refused permission while running as root).
struct FileFaults {
  int openErrno = 0;    // every open of a file, for reading or writing
  int writeErrno = 0;   // every write
  int fsyncErrno = 0;   // the flush of a finished file
  int renameErrno = 0;  // the final rename of a replacement
};

// The program's error number for a failed host call: 53 missing file, 76 missing
// directory, 61 no room, 64 refused name, 67 too many open files, 70 permission refused
// or read-only file system, 75 a directory where a file was meant, 7 no memory, else 57.
std::int16_t fileErrorNumber(int errnoValue);
// Raises UnexpectedError(fileErrorNumber(errnoValue)).
[[noreturn]] void raiseFileError(int errnoValue);
// A file error number in words, in lower case, as a notice tells it: "disk full",
// "permission denied", ...; "error" for a number that is not a file error.
std::string fileErrorWords(std::int16_t errorNumber);

// An open host file descriptor, closed when the object goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  int release();
  // Closes now; the errno of a failing close, or 0.
  int close();

 private:
  int fd_ = -1;
};

// A file opened for reading.
struct InputFile {
  FileDescriptor descriptor;
  const FileFaults* faults = nullptr;
};

// Opens an existing file for reading: 53 when it does not exist, 76 when its directory
// does not, 75 when the path names a directory or something that is not a plain file, 64
// for a name that the file system cannot hold.
InputFile openForReading(const DriveMap& drives, std::string_view dosPath);
// The same for a file already found on the host; faults may be null.
InputFile openForReading(const HostPath& host, const FileFaults* faults);
// Reads the file from its current position to its end, or up to limit bytes.
std::string readAll(InputFile& file, std::size_t limit);

// A file being written in place of another, or of none. The new content goes into a
// temporary file in the same directory, whose name ends in ".tmp" so that no settings
// file name (which ends in "." and a number) is ever found in it. commitReplacement
// puts it in place of the old file in one rename; until then the old file is untouched,
// and the temporary file is removed when the object goes without a commit, also when a
// terminating signal ends the program meanwhile.
class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(FileReplacement&&) = delete;
  FileReplacement& operator=(FileReplacement&&) = delete;
  ~FileReplacement();

  std::filesystem::path target;     // the file that the commit replaces or creates
  std::filesystem::path temporary;  // the temporary file, while it exists
  FileDescriptor descriptor;        // open on the temporary file
  bool targetExists = false;
  mode_t targetMode = 0;  // permission bits of the old file
  uid_t targetOwner = 0;
  gid_t targetGroup = 0;
  const FileFaults* faults = nullptr;
  bool committed = false;
  bool signalGuarded = false;
};

// Starts replacing the file of a DOS path. Everything that could refuse the file is
// checked here, before any content exists: the path is resolved (76, 64), an existing
// file must be a plain writable file that could be opened for writing without being
// truncated (75 for a directory or a read-only file, 70 when permission is refused), and
// the temporary file is created in its directory (70, also where the directory takes no
// new files; 61, 67). The old file is not changed. A symbolic link (to the file or to a
// directory on the way) is followed only when it belongs to the user running the program
// or to root and leads to a place inside the drive's directory, else 70; a link that
// leads to no file is 75. The program's own temporary files older than an hour, left in
// that directory by a store that was killed, are removed.
void beginReplacement(FileReplacement& replacement, const DriveMap& drives,
                      std::string_view dosPath);
// The same for a file already found on the host; faults may be null.
void beginReplacement(FileReplacement& replacement, const HostPath& host, const FileFaults* faults);
// Appends bytes to the new content (61 when there is no room).
void writeReplacement(FileReplacement& replacement, std::string_view bytes);
// Flushes the new content to the disk, gives it the old file's permission bits (and
// owner, where allowed), renames it onto the target and flushes the directory.
void commitReplacement(FileReplacement& replacement);
// Removes the temporary file; the old file stays as it was. Also done on destruction.
void abandonReplacement(FileReplacement& replacement);

// Creates a new file of a DOS path with the given bytes, through a temporary file in the
// same way as a replacement, but without raising and without ever replacing a file: 0
// when the file is complete on disk, 58 when a file of that name (in any case) exists or
// appears meanwhile, else the file error number. After a failure neither the file nor
// the temporary file is there.
std::int16_t writeNewFile(const DriveMap& drives, std::string_view dosPath, std::string_view bytes);

}  // namespace dq
