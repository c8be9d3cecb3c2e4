#pragma once
// The program's temporary files (a replacement in progress) are removed when a signal
// ends the program meanwhile, so that no stray file stays. The handlers are installed for
// every signal that ends the program on the first guard of a run and stay (put back when
// another part of the program has since put its own actions there): a signal that finds
// no file guarded goes on to the action that was in place before (the terminal's restore,
// a command's stop, or the default), as it does after removing the files.

namespace dq {

// Guards the file of that name in the folder (a descriptor that stays open while it is
// guarded); the guard's number, or -1 when it cannot be guarded (too many at once, a
// name too long).
int guardTemporaryFile(int folder, const char* name);
// The file is gone or has its real name now: no signal removes it any more.
void releaseTemporaryFile(int guard);

}  // namespace dq
