#pragma once
// What the graph reaches through the program, which knows where files are: S saves the
// record shown as the next numbered waveform file on the program's drives, and [ and ]
// step through the history of acquisitions (the kept records by number, the newest
// being the record in memory), each step with its notice.
#include <filesystem>

#include "display/graph_actions.h"
#include "program/program_state.h"

namespace dq {

// The actions of a graph of the record in memory. With a history directory, [ and ] step
// through its records: "Record N of M  2026-12-30 10:42:07 UTC  ATC"; the record in
// memory is the newest, one more when it is not the newest kept. Without one (a view, a
// replayed run) they beep.
GraphActions graphActions(Program& program, const std::filesystem::path& historyDirectory);

}  // namespace dq
