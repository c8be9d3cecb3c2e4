#pragma once
// Reading a driver trace back (docs/trace.md): the runs of the program it holds, each the
// calls it made with what every call gave: the bytes read, the status words, the cause in
// words, the descriptor or the serial-poll byte. Notes (lines starting with "#") are
// skipped; a line that is not of the format stops the reader with its number and why.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gpib/driver.h"
#include "gpib/trace_format.h"

namespace dq {

struct TraceRun {
  int firstLine = 0;  // the line that starts it (its header, or its first call)
  int lastLine = 0;   // its last line (a call or a note)
  std::vector<RecordedCall> calls;
};

struct TraceRead {
  std::vector<TraceRun> runs;  // in the order of the file
  int errorLine = 0;           // the line that could not be read; 0 when it was read whole
  std::string reason;
};

// Calls before the first run's header (a trace from a version that wrote none) are a run
// of their own.
TraceRead readTrace(std::string_view text);

}  // namespace dq
