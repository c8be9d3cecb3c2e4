#pragma once
// How and when the waveform in memory was acquired: an ATC record, an averaged one, or the
// ground record that a ground reference leaves in memory, the time of its block read and
// the backend it came through. Kept beside the program state, for the waveform files that
// carry it.
#include <cstdint>
#include <string>

namespace dq {

enum class AcquisitionKind { unknown, atc, averaged, groundRecord };

struct WaveformOrigin {
  AcquisitionKind kind = AcquisitionKind::unknown;
  std::int16_t averages = 0;       // the count of an averaged acquisition
  std::int64_t acquiredUtcMs = 0;  // when the block was read: milliseconds since 1970, UTC
  std::string backend;             // "sim", "prologix HOST:PORT", ...; empty: not known
  bool operator==(const WaveformOrigin&) const = default;
};

}  // namespace dq
