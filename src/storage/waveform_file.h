#pragma once
// Waveform files: the record in memory (512 samples, its scale factors, its ground
// reference, how and when it was acquired) as CSV text that any tool reads, and that text
// read back. Every number is written as the shortest text that reads back to the same
// value, so that a record survives a write and a read unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "program/program_state.h"
#include "program/waveform_origin.h"

namespace dq {

inline constexpr std::string_view kWaveformFileFirstLine = "# dq2270 waveform 1";
inline constexpr std::string_view kWaveformColumnLine = "index,time_s,volts,counts";

struct WaveformRecord {
  RawWaveform samples{};              // counts
  float voltsPerCount = 0;            // the vertical scale factor
  double secondsPerPoint = 0;         // the horizontal scale factor
  std::int16_t groundReference = -1;  // counts; -1: none
  WaveformOrigin origin;
  bool operator==(const WaveformRecord&) const = default;
};

// The shortest texts that read back to the same single or double ("0.00078125",
// "3.90625e-06", "0.2").
std::string shortestText(float value);
std::string shortestText(double value);

// The level the voltages of a record are measured from: the ground reference when it is
// in use (0 or more), else 0, as the graph measures them.
std::int16_t voltageZeroLevel(std::int16_t groundReference);

// The file's text: the header lines (the program line from programVersion, such as
// "dq2270 0.1.0"; the time and the kind of the acquisition each only when known), the
// column line, then one row per point, all with LF line ends.
std::string formatWaveformFile(const WaveformRecord& record, std::string_view programVersion);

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

}  // namespace dq
