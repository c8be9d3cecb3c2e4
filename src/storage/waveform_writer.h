#pragma once
// Writing waveform files: a record as CSV text that any tool reads, every number the
// shortest text that reads back to the same value, so that a record survives a write and
// a read unchanged.
#include <string>
#include <string_view>

#include "storage/waveform_file.h"

namespace dq {

// The text of the acquisition line: "ATC", "averaged 16" or "ground record"; empty when
// the kind is unknown.
std::string acquisitionText(const WaveformOrigin& origin);

// The file's text: the header lines (the program line from programVersion, such as
// "dq2270 0.1.0"; the time and the kind of the acquisition each only when known), the
// column line, then one row per point, all with LF line ends.
std::string formatWaveformFile(const WaveformRecord& record, std::string_view programVersion);

}  // namespace dq
