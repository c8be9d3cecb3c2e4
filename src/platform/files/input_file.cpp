/*
 * Opens a file by DOS path or host path and reads it into a string. Both ways of opening end in
 * the HostPath one, which checks the name before it touches the file and the file's type once it
 * is open. Failures are thrown. The descriptor then travels in the InputFile to readAll, which
 * moves its position forward.
 */
#include "platform/files/input_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/file_errors.h"
#include "platform/files/file_faults.h"

namespace dq {
namespace {

std::size_t maximumNameLength(const std::filesystem::path& directory) {
  const long length = ::pathconf(directory.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 both for a failure and for no limit; NAME_MAX serves for either.
  return length > 0 ? static_cast<std::size_t>(length) : NAME_MAX;
}

}  // namespace

bool nameAccepted(const HostPath& host) {
  return host.name.find('\0') == std::string::npos &&
         host.name.size() <= maximumNameLength(host.directory);
}

InputFile openForReading(const DriveMap& drives, std::string_view dosPath) {
  return openForReading(resolveDosPath(drives, dosPath));
}

InputFile openForReading(const HostPath& host) {
  if (host.name.empty()) throw UnexpectedError(error::pathFileAccessError);
  if (!nameAccepted(host)) throw UnexpectedError(error::badFileName);
  if (!host.exists) throw UnexpectedError(error::fileNotFound);
  if (const int failure = injectedFileFault(&FileFaults::openErrno)) raiseFileError(failure);
  // Non-blocking, so that a FIFO of that name cannot hang the program before it is
  // refused below.
  InputFile file;
  file.descriptor =
      FileDescriptor(::open(host.full().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.descriptor.isOpen()) raiseFileError(errno);
  struct stat info {};
  if (::fstat(file.descriptor.get(), &info) != 0) raiseFileError(errno);
  if (!S_ISREG(info.st_mode)) throw UnexpectedError(error::pathFileAccessError);
  return file;
}

std::string readAll(InputFile& file, std::size_t limit) {
  std::string bytes;
  char chunk[4096];
  while (bytes.size() < limit) {
    // With a limit of 5000 the first call asks for 4096 bytes and, when it gets them all, the next
    // for 904.
    const std::size_t wanted = std::min(sizeof chunk, limit - bytes.size());
    const ssize_t got = ::read(file.descriptor.get(), chunk, wanted);
    if (got < 0) {
      if (errno == EINTR) continue;
      raiseFileError(errno);
    }
    // Only zero bytes mean the end; a short read just leads to another turn.
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace dq
