#pragma once
// How and when the waveform in memory was acquired: an ATC record, an averaged one, or the
// ground record that a ground reference leaves in memory, and the time of its block read.
// Kept beside the program state, for the waveform files that carry it.
#include <cstdint>

namespace dq {

enum class AcquisitionKind { unknown, atc, averaged, groundRecord };

struct WaveformOrigin {
  AcquisitionKind kind = AcquisitionKind::unknown;
  std::int16_t averages = 0;     // the count of an averaged acquisition
  std::int64_t acquiredUtc = 0;  // when the block was read: seconds since 1970, UTC
  bool operator==(const WaveformOrigin&) const = default;
};

}  // namespace dq
