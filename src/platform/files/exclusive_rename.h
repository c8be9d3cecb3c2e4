#pragma once
// Gives a finished file its name in the same folder only where no entry of that name
// exists, also one that appears at the last moment: the new file never replaces another.

namespace dq {

// 0, or the errno of the failure (EEXIST when the name is taken). Where the file system
// has no exclusive rename (EINVAL, ENOSYS: some network and older file systems) a hard
// link takes the name, which link(2) refuses when it exists; where it has no links
// either, the name is first made as an empty file exclusively (O_EXCL) and the finished
// file renamed onto that file of its own.
int renameWithoutReplacing(int folder, const char* from, const char* to);

}  // namespace dq
