#pragma once
// Which symbolic links the program follows on the way to a file it writes. A link found
// in a shared folder (sticky or writable by everyone, as /tmp) is followed only when it
// belongs to the user running the program or to the folder's owner; any other link is
// followed. This is the kernel's own protection of shared folders, applied whether or not
// the system has it switched on, so that a link another user planted cannot make the
// program replace a file it could not name itself.
#include <sys/stat.h>
#include <sys/types.h>

namespace dq {

bool linkMayBeFollowed(const struct stat& folder, uid_t linkOwner, uid_t user);

}  // namespace dq
