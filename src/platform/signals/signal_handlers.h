#pragma once
// How the program's signal handlers are set up: the self-pipe that a handler writes to so
// that a poll wakes, and handlers installed over the dispositions the program was started
// with, kept to be put back. A signal the program was started to ignore (nohup, a
// background job) stays ignored.
#include <signal.h>

namespace dq {

// A pipe whose ends are both non-blocking and closed on exec; false when none could be
// made (both ends are then -1).
bool makeWakePipe(int fds[2]);
// Writes one byte to the pipe's write end (-1: none), from a handler too; errno is kept.
// A full pipe already holds a wake-up.
void wakePipe(int writeFd, char byte) noexcept;

// The disposition ignores the signal.
bool isIgnored(const struct sigaction& disposition);
// Installs the action for the signal and keeps the previous disposition in previous,
// except where the program was started to ignore the signal: then nothing changes and
// the result is false (previous still holds the disposition).
bool installUnlessIgnored(int sig, const struct sigaction& action, struct sigaction* previous);

}  // namespace dq
