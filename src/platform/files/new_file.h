#pragma once
// Creating a new file whole, never in place of another: through a temporary file as a
// replacement is made, and named with an exclusive rename (exclusive_rename.h). After a
// failure neither the file nor the temporary file is there.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/dos_path.h"
#include "platform/files/file_errors.h"

namespace dq {

// The file of a DOS path with the given bytes, without raising: 0 when the file is
// complete on disk, 58 when a file of that name (in any case) exists or appears
// meanwhile, else the file error number. A failing flush of the folder after the rename
// takes the new name back and is that flush's error.
std::int16_t writeNewFile(const DriveMap& drives, std::string_view dosPath, std::string_view bytes);
// The same for a file of the host (a name in the current folder, say), with the cause of a
// refused link.
FileFailure writeNewHostFile(const HostPath& host, std::string_view bytes);
// A new file in the folder whose name is prefix, six random letters or digits and suffix
// (as mkstemps makes them), found afresh while a name is taken; name gets the file's name.
// The file gets the permission bits mode (less the umask).
FileFailure writeUniquelyNamedFile(const std::filesystem::path& folder, std::string_view prefix,
                                   std::string_view suffix, std::string_view bytes,
                                   std::string& name, mode_t mode = 0666);

}  // namespace dq
