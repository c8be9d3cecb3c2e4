#pragma once
// Where a file that the program writes lies, found name by name from the host's root: each
// folder is opened from the one before without following a link, and a link on the way
// is read and followed by the program itself only where the link rule (link_policy.h)
// allows it. The file is then made, replaced or opened by its name in the folder held
// open, so that nothing swapped in meanwhile can lead the write elsewhere.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/files/dos_path.h"
#include "platform/files/file_descriptor.h"
#include "platform/files/file_errors.h"

namespace dq {

struct FilePlace {
  FileDescriptor folder;             // the folder that holds the name
  std::filesystem::path folderPath;  // its path as walked, for messages
  std::string name;                  // the file's name in it
  bool exists = false;               // an entry of that name is there
  struct stat info {};               // the entry's, when it exists (a link only when not followed)
};

// Finds the place of the file of a host path. A link as the file's own name is followed
// too with followFileLink (the file it names is replaced in its own folder), else it is
// the entry found (a new file's name that is taken). On a drive (host.root set) the
// place must lie inside the drive's folder, else 70. A link to no file is 75, a missing
// folder 76, a refused link kRefusedLink.
FileFailure findFilePlace(const HostPath& host, FilePlace& place, bool followFileLink = true);

// Opens the file of a host path for appending, created when missing, through the same
// walk (a link the rule refuses is refused, kRefusedLink); flags are added to the open
// (O_NONBLOCK, say). The errno of another failure, with the file's number, in errnoValue.
FileFailure openForAppending(const std::filesystem::path& path, int flags, FileDescriptor& file,
                             int& errnoValue);

// Flushes the place's folder, so that a name made or changed in it lasts; 0, or the errno
// of the failure. A file system that cannot flush a folder passes.
int flushFolder(const FilePlace& place);

}  // namespace dq
