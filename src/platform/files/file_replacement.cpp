#include "platform/files/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/file_errors.h"
#include "platform/files/file_faults.h"
#include "platform/files/input_file.h"
#include "platform/files/temporary_names.h"
#include "platform/signals/temporary_file_guard.h"

namespace dq {
namespace {

void checkFault(int FileFaults::*which) {
  if (const int failure = injectedFileFault(which)) raiseFileError(failure);
}

// Writes all bytes to the descriptor; 0, or the errno of the failure.
int writeAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

namespace detail {

int openTemporary(FileReplacement& replacement, mode_t mode) {
  const int folder = replacement.place.folder.get();
  for (int attempt = 0;; ++attempt) {
    const std::string name = temporaryName();
    const int fd = ::openat(folder, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) {
      replacement.descriptor = FileDescriptor(fd);
      replacement.temporaryName = name;
      replacement.temporary = replacement.place.folderPath / name;
      break;
    }
    // The folder is held open: it was removed meanwhile (a current folder that is gone),
    // or its file system takes no new names (/proc, say), which refuses the write rather
    // than missing a file.
    if (errno == ENOENT) {
      struct stat info {};
      return ::fstat(folder, &info) == 0 && info.st_nlink == 0 ? ENOTDIR : EACCES;
    }
    if (errno != EEXIST || attempt == 100) return errno;
  }
  replacement.guard = guardTemporaryFile(folder, replacement.temporaryName.c_str());
  removeStaleTemporariesOnce(folder, replacement.place.folderPath.native(),
                             replacement.temporaryName);
  return 0;
}

int flushTemporary(FileReplacement& replacement) {
  if (const int failure = injectedFileFault(&FileFaults::fsyncErrno)) return failure;
  if (::fsync(replacement.descriptor.get()) != 0) return errno;
  return replacement.descriptor.close();
}

void markCommitted(FileReplacement& replacement) {
  replacement.committed = true;
  replacement.temporary.clear();
  replacement.temporaryName.clear();
  releaseTemporaryFile(replacement.guard);
  replacement.guard = -1;
}

int writeBytes(FileReplacement& replacement, std::string_view bytes) {
  if (const int failure = injectedFileFault(&FileFaults::writeErrno)) return failure;
  return writeAllBytes(replacement.descriptor.get(), bytes);
}

}  // namespace detail

FileReplacement::~FileReplacement() {
  abandonReplacement(*this);
}

void beginReplacement(FileReplacement& replacement, const DriveMap& drives,
                      std::string_view dosPath) {
  abandonReplacement(replacement);
  beginReplacement(replacement, resolveDosPath(drives, dosPath));
}

void beginReplacement(FileReplacement& replacement, const HostPath& host) {
  abandonReplacement(replacement);
  replacement.committed = false;
  replacement.targetExists = false;
  if (host.name.empty()) throw UnexpectedError(error::pathFileAccessError);
  if (!nameAccepted(host)) throw UnexpectedError(error::badFileName);
  if (const FileFailure failure = findFilePlace(host, replacement.place)) {
    raiseFileFailure(failure);
  }
  FilePlace& place = replacement.place;
  if (place.exists) {
    const struct stat& info = place.info;
    // A directory, a device or a read-only file is refused, never replaced, also where the
    // host would let root write it: the file system refuses access in the mode asked for
    // (75). A permission the host refuses for other reasons stays 70.
    if (!S_ISREG(info.st_mode)) throw UnexpectedError(error::pathFileAccessError);
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      throw UnexpectedError(error::pathFileAccessError);
    }
    checkFault(&FileFaults::openErrno);
    FileDescriptor probe(::openat(place.folder.get(), place.name.c_str(),
                                  O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!probe.isOpen()) raiseFileError(errno);
    replacement.targetExists = true;
    replacement.targetMode = info.st_mode & 07777;
    replacement.targetOwner = info.st_uid;
    replacement.targetGroup = info.st_gid;
  }
  replacement.target = place.folderPath / place.name;

  checkFault(&FileFaults::openErrno);
  // A new file gets the permission bits that creating it directly would give; an old
  // file's own bits are put on the new content at the commit.
  const mode_t mode = replacement.targetExists ? 0600 : 0666;
  if (const int failure = detail::openTemporary(replacement, mode)) raiseFileError(failure);
}

void writeReplacement(FileReplacement& replacement, std::string_view bytes) {
  if (const int failure = detail::writeBytes(replacement, bytes)) raiseFileError(failure);
}

void commitReplacement(FileReplacement& replacement) {
  const int fd = replacement.descriptor.get();
  if (replacement.targetExists) {
    if (::fchmod(fd, replacement.targetMode) != 0) raiseFileError(errno);
    struct stat info {};
    if (::fstat(fd, &info) == 0 &&
        (info.st_uid != replacement.targetOwner || info.st_gid != replacement.targetGroup)) {
      // Keeps the old owner where the program may give it (as root, or the group of a
      // member); otherwise the new file is the operator's own, which is all one can do.
      if (::fchown(fd, replacement.targetOwner, replacement.targetGroup) == 0) {
        ::fchmod(fd, replacement.targetMode);  // fchown clears set-id bits
      }
    }
  }
  if (const int failure = detail::flushTemporary(replacement)) raiseFileError(failure);
  checkFault(&FileFaults::renameErrno);
  const int folder = replacement.place.folder.get();
  if (::renameat(folder, replacement.temporaryName.c_str(), folder,
                 replacement.place.name.c_str()) != 0) {
    raiseFileError(errno);
  }
  detail::markCommitted(replacement);
  // The rename is lasting only once the folder is on the disk too.
  if (const int failure = flushFolder(replacement.place)) raiseFileError(failure);
}

void abandonReplacement(FileReplacement& replacement) {
  replacement.descriptor.close();
  if (!replacement.committed && !replacement.temporaryName.empty()) {
    ::unlinkat(replacement.place.folder.get(), replacement.temporaryName.c_str(), 0);
  }
  replacement.temporary.clear();
  replacement.temporaryName.clear();
  releaseTemporaryFile(replacement.guard);
  replacement.guard = -1;
}

}  // namespace dq
