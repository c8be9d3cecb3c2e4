#pragma once
// What the waveform writer's and reader's tests share: texts cut into lines and joined
// again, and records whose files they write.
#include <cstdint>
#include <string>
#include <vector>

#include "storage/waveform_writer.h"

namespace dq::testing {

inline constexpr std::int64_t kExampleTime = 1798612200123;  // 2026-12-30T06:30:00.123Z

inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A record whose samples run through many values.
inline WaveformRecord ramp(float voltsPerCount, double secondsPerPoint, std::int16_t ground,
                           WaveformOrigin origin) {
  WaveformRecord record;
  for (int i = 0; i < kWaveformPoints; ++i) {
    record.samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((i * 37) % 511 - 100);
  }
  record.voltsPerCount = voltsPerCount;
  record.secondsPerPoint = secondsPerPoint;
  record.groundReference = ground;
  record.origin = origin;
  return record;
}

// The file of an ATC record.
inline std::string goodFile() {
  return formatWaveformFile(ramp(static_cast<float>(0.05 / 64), 3.90625e-06, -1,
                                 {AcquisitionKind::atc, 0, kExampleTime, {}}),
                            "dq2270 0.1.0");
}

}  // namespace dq::testing
