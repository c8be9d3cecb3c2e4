/*
 * Decides from mode bits and owner ids alone, without any file system call.
 */
#include "platform/files/link_policy.h"

namespace dq {

bool linkMayBeFollowed(const struct stat& folder, uid_t linkOwner, uid_t user) {
  const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) != 0;
  return !shared || linkOwner == user || linkOwner == folder.st_uid;
}

}  // namespace dq
