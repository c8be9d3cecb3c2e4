#pragma once
// Reading a file of the program whole.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files/dos_path.h"
#include "platform/files/file_descriptor.h"

namespace dq {

struct InputFile {
  FileDescriptor descriptor;
};

// Opens an existing file for reading: 53 when it does not exist, 76 when its directory
// does not, 75 when the path names a directory or something that is not a plain file, 64
// for a name that the file system cannot hold.
InputFile openForReading(const DriveMap& drives, std::string_view dosPath);
// The same for a file already found on the host.
InputFile openForReading(const HostPath& host);
// Reads the file from its current position to its end, or up to limit bytes.
std::string readAll(InputFile& file, std::size_t limit);

// A name that the host file system cannot hold (too long, or with a NUL in it) is a bad
// file name, whether it is to be read or written.
bool nameAccepted(const HostPath& host);

}  // namespace dq
