#pragma once
// A record of the digitizer: 512 samples in counts with the scale factors that turn them
// into volts and seconds, its ground reference, and how and when it was acquired. The one
// in memory, one read from a waveform file or the history, or the graph's reference.
#include <array>
#include <cstdint>

#include "program/waveform_origin.h"

namespace dq {

inline constexpr int kWaveformPoints = 512;
// 512 signed 16-bit samples in sample counts.
using RawWaveform = std::array<std::int16_t, kWaveformPoints>;

struct WaveformRecord {
  RawWaveform samples{};              // counts
  float voltsPerCount = 0;            // the vertical scale factor
  double secondsPerPoint = 0;         // the horizontal scale factor
  std::int16_t groundReference = -1;  // counts; -1: none
  WaveformOrigin origin;
  bool operator==(const WaveformRecord&) const = default;
};

// The level the voltages of a record are measured from: the ground reference when it is
// in use (0 or more), else 0, as the graph measures them.
inline std::int16_t voltageZeroLevel(std::int16_t groundReference) {
  return groundReference > -1 ? groundReference : std::int16_t{0};
}

}  // namespace dq
