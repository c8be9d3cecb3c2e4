#pragma once
// "dq2270 measure FILE": the measurements of a waveform file, of the whole record or of
// --points A:B, as the graph's measurement strips show them between the cursors, as text
// lines or (--json) one JSON object.
#include "app/command_line.h"

namespace dq {

int runMeasure(const CommandLine& options);

}  // namespace dq
