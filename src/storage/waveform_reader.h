#pragma once
// Reading waveform files: the text of a file, or a file on the host, as the record it
// holds, or the line and the reason why it is not a waveform file.
#include <optional>
#include <string>
#include <string_view>

#include "storage/waveform_file.h"

namespace dq {

// Why a text is not a waveform file, and on which line (1-based).
struct WaveformFileError {
  int line = 0;
  std::string reason;
};
struct WaveformFileParse {
  std::optional<WaveformRecord> record;
  WaveformFileError error;
};
// Reads a file's text. The first line must be the version line; the two scale lines and
// the ground reference line are required, the acquisition lines read when present, and
// other header lines passed over. Then the column line and exactly 512 rows, indices 0 to
// 511 in order; the counts make the record (time_s and volts need only be numbers). CR LF
// is taken as a line end; the last line must have its line end.
WaveformFileParse parseWaveformFile(std::string_view text);

// A waveform file read from a host path: the record, or the one line that tells why not
// ("FILE:LINE: reason" with exit status 2 for a text that is not a waveform file, "FILE:
// cause" with status 1 for a file that cannot be read).
struct WaveformFileRead {
  std::optional<WaveformRecord> record;
  std::string errorText;
  int exitStatus = 0;
};
WaveformFileRead readWaveformFile(const std::string& hostPath);
// The same for standard input (a pipe too), read to its end; "standard input" names it
// in the messages.
WaveformFileRead readWaveformStandardInput();

}  // namespace dq
