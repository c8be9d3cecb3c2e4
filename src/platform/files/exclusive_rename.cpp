/*
 * Tries up to three ways to give the file its name, moving to the next only when the errno is one
 * listed for lacking the current way; another errno, such as EEXIST, is returned at once.
 */
#include "platform/files/exclusive_rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/file_descriptor.h"
#include "platform/files/file_faults.h"

namespace dq {

int renameWithoutReplacing(int folder, const char* from, const char* to) {
  // An injected errno takes the place of the system call, so the fallback tests below treat both
  // alike.
  int failure = injectedFileFault(&FileFaults::exclusiveRenameErrno);
  if (failure == 0) {
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
    failure = errno;
  }
  if (failure != EINVAL && failure != ENOSYS) return failure;

  failure = injectedFileFault(&FileFaults::linkErrno);
  if (failure == 0) {
    if (::linkat(folder, from, folder, to, 0) == 0) {
      ::unlinkat(folder, from, 0);
      return 0;
    }
    failure = errno;
  }
  if (failure != EPERM && failure != ENOSYS && failure != EOPNOTSUPP) return failure;

  FileDescriptor reservation(
      ::openat(folder, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!reservation.isOpen()) return errno;
  reservation.close();
  if (::renameat(folder, from, folder, to) == 0) return 0;
  // Saved first, since unlinkat may overwrite errno.
  failure = errno;
  ::unlinkat(folder, to, 0);
  return failure;
}

}  // namespace dq
