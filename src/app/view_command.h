#pragma once
// The view command: a saved waveform file shown in the graph as menu choice 7 shows the
// record in memory, with no instrument opened.
#include "app/command_line.h"

namespace dq {

// "dq2270 [OPTION...] view FILE": reads the file (a bad one is refused before the screen
// is taken), shows the key help and the graph, and ends when the graph is left (status 0).
int runView(const CommandLine& options);

}  // namespace dq
