#pragma once
// Replacing a file so that its old content stays until the new one is complete on disk.
// The new content goes into a temporary file in the folder of the file (see
// temporary_names.h); the commit puts it in place of the old file in one rename. Until
// then the old file is untouched, and the temporary file is removed when the record goes
// without a commit, also when a signal ends the program meanwhile.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/dos_path.h"
#include "platform/files/file_descriptor.h"
#include "platform/files/file_place.h"

namespace dq {

class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(FileReplacement&&) = delete;
  FileReplacement& operator=(FileReplacement&&) = delete;
  ~FileReplacement();

  std::filesystem::path target;     // the file that the commit replaces or creates
  std::filesystem::path temporary;  // the temporary file, while it exists
  FilePlace place;                  // the folder held open, and the file's name in it
  std::string temporaryName;        // the temporary file's name in that folder
  FileDescriptor descriptor;        // open on the temporary file
  bool targetExists = false;
  mode_t targetMode = 0;  // permission bits of the old file
  uid_t targetOwner = 0;
  gid_t targetGroup = 0;
  bool committed = false;
  int guard = -1;  // the signal guard of the temporary file
};

// Starts replacing the file of a DOS path. Everything that could refuse the file is
// checked here, before any content exists: the path is resolved (76, 64), an existing
// file must be a plain writable file that could be opened for writing without being
// truncated (75 for a directory or a read-only file, 70 when permission is refused), and
// the temporary file is created in its folder (70, also where the folder takes no new
// files; 61, 67). The old file is not changed. Links on the way and as the file's name
// are followed as link_policy.h allows (else 70 with the refused link's cause), and on a
// drive only to places inside the drive's folder (else 70); a link that leads to no file
// is 75.
void beginReplacement(FileReplacement& replacement, const DriveMap& drives,
                      std::string_view dosPath);
// The same for a file already found on the host (a command's FILE): without a drive, a
// link may lead anywhere the link rule allows, and the file it names is replaced in its
// own folder.
void beginReplacement(FileReplacement& replacement, const HostPath& host);
// Appends bytes to the new content (61 when there is no room).
void writeReplacement(FileReplacement& replacement, std::string_view bytes);
// Flushes the new content to the disk, gives it the old file's permission bits (and
// owner, where allowed), renames it onto the target and flushes the folder. A failing
// flush of the folder is raised after the rename: the new content is then in place, but
// the disk may not keep it.
void commitReplacement(FileReplacement& replacement);
// Removes the temporary file; the old file stays as it was. Also done on destruction.
void abandonReplacement(FileReplacement& replacement);

namespace detail {
// Creates the temporary file in the replacement's folder with the mode and guards it;
// 0, or the errno of the failure.
int openTemporary(FileReplacement& replacement, mode_t mode);
// Appends bytes to the temporary file; 0, or the errno of the failure.
int writeBytes(FileReplacement& replacement, std::string_view bytes);
// Flushes the temporary file to the disk and closes it; 0, or the errno of the failure.
int flushTemporary(FileReplacement& replacement);
// The temporary file has its real name now: it is no longer removed.
void markCommitted(FileReplacement& replacement);
}  // namespace detail

}  // namespace dq
