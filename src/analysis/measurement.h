#pragma once
// Measurements of a record between two of its points: the extremes, the mean, RMS and AC
// RMS, the area, the rising and falling edges with their rise and fall times, the period
// and the frequency. A pure function of the record, so that the graph and the commands
// give the same numbers.
#include <cstdint>
#include <optional>
#include <span>

namespace dq {

// A record as the measurements see it: its counts, the volts of one count, the seconds of
// one point and the level the voltages are measured from.
struct MeasuredRecord {
  std::span<const std::int16_t> counts;
  double voltsPerCount = 0;
  double secondsPerPoint = 0;
  int zeroLevel = 0;  // counts
};

// The record of counts with its scale factors as a waveform file writes them: volts per
// count is the double read from the shortest text of the single-precision factor (0.1 for
// the single nearest 0.1), as the file's volts column uses it, and the zero level is the
// ground reference when it is 0 or more, else 0.
MeasuredRecord measuredRecord(std::span<const std::int16_t> counts, float verticalScale,
                              double horizontalScale, std::int16_t groundReference);

struct Measurements {
  int first = 0;  // the points measured, first to last inclusive
  int last = 0;
  int points = 0;
  double min = 0;  // volts
  double max = 0;
  double peakToPeak = 0;
  double mean = 0;
  double rms = 0;
  double acRms = 0;
  double area = 0;  // volt-seconds
  int risingEdges = 0;
  int fallingEdges = 0;
  std::optional<double> riseTime;  // seconds
  std::optional<double> fallTime;
  std::optional<double> period;
  std::optional<double> frequency;  // hertz
};

// The measurements over the points first..last inclusive; needs 0 <= first < last <
// counts.size(). Times are counted from point 0.
Measurements measure(const MeasuredRecord& record, int first, int last);

}  // namespace dq
