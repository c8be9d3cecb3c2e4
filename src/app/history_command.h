#pragma once
// "dq2270 history": the records kept in the history of acquisitions, oldest first, one a
// line: the file, when it was acquired and how.
#include "app/command_line.h"

namespace dq {

// Prints "PATH  2026-12-30 10:42:07 UTC  averaged 16" per kept record. A kept file that is
// not a waveform file is one line on standard error ("FILE:LINE: reason") and makes the
// exit status 2 (1 for a file that cannot be read); the others are listed all the same.
int runHistory(const CommandLine& options);

}  // namespace dq
