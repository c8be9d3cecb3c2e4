#pragma once
// Waveform files: the record in memory (512 samples, its scale factors, its ground
// reference, how and when it was acquired) that a file holds, and what the writer and the
// reader of the files share (waveform_writer.h, waveform_reader.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "program/program_state.h"
#include "program/waveform_origin.h"
#include "program/waveform_record.h"

namespace dq {

// The shortest texts that read back to the same single or double ("0.00078125",
// "3.90625e-06", "0.2"), as the files and their checks write the scale factors.
std::string shortestText(float value);
std::string shortestText(double value);

inline constexpr std::string_view kWaveformFileFirstLine = "# dq2270 waveform 1";
inline constexpr std::string_view kWaveformColumnLine = "index,time_s,volts,counts";

// The scale factors a record may have: far beyond any the DQ2270 gives (a few mV to tens
// of volts per division, nanoseconds to seconds per point), and within them every record
// draws, its readouts and cursors too. The writer writes no record outside them and the
// reader takes none.
inline constexpr float kLeastVoltsPerCount = 1e-12f;
inline constexpr float kMostVoltsPerCount = 1e6f;
inline constexpr double kLeastSecondsPerPoint = 1e-15;
inline constexpr double kMostSecondsPerPoint = 1e6;

// Why a record cannot have these scale factors ("volts_per_count 0 is outside 1e-12 to
// 1e+06, the factors a record can have"), or empty when it can; and each alone.
std::string scaleFactorProblem(float voltsPerCount, double secondsPerPoint);
std::string voltsPerCountProblem(float voltsPerCount);
std::string secondsPerPointProblem(double secondsPerPoint);

}  // namespace dq
