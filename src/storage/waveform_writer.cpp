#include "storage/waveform_writer.h"

#include <charconv>

#include "storage/utc_text.h"

namespace dq {

std::string acquisitionText(const WaveformOrigin& origin) {
  switch (origin.kind) {
    case AcquisitionKind::atc:
      return "ATC";
    case AcquisitionKind::averaged:
      return "averaged " + std::to_string(origin.averages);
    case AcquisitionKind::groundRecord:
      return "ground record";
    case AcquisitionKind::unknown:
      break;
  }
  return {};
}

std::string formatWaveformFile(const WaveformRecord& record, std::string_view programVersion) {
  const std::string voltsText = shortestText(record.voltsPerCount);
  // The volts column is computed from the factor as the file gives it, so that anyone
  // who multiplies the two columns of the file gets the same numbers.
  double voltsPerCount = 0;
  std::from_chars(voltsText.data(), voltsText.data() + voltsText.size(), voltsPerCount);
  const int zero = voltageZeroLevel(record.groundReference);

  std::string text;
  text.reserve(32 * kWaveformPoints);
  text += kWaveformFileFirstLine;
  text += "\n# program: ";
  text += programVersion;
  text += "\n";
  if (!record.origin.backend.empty()) text += "# backend: " + record.origin.backend + "\n";
  // A file read without one of the two lines keeps that one unknown (0, unknown).
  if (record.origin.kind != AcquisitionKind::unknown || record.origin.acquiredUtcMs != 0) {
    const std::string time = utcText(record.origin.acquiredUtcMs);
    if (!time.empty()) text += "# acquired: " + time + "\n";
  }
  if (record.origin.kind != AcquisitionKind::unknown) {
    text += "# acquisition: " + acquisitionText(record.origin) + "\n";
  }
  text += "# volts_per_count: " + voltsText + "\n";
  text += "# seconds_per_point: " + shortestText(record.secondsPerPoint) + "\n";
  text += "# ground_reference: " +
          (record.groundReference == -1 ? std::string("none")
                                        : std::to_string(record.groundReference)) +
          "\n";
  text += kWaveformColumnLine;
  text += "\n";
  for (int index = 0; index < kWaveformPoints; ++index) {
    const int counts = record.samples[static_cast<std::size_t>(index)];
    text += std::to_string(index);
    text += ',';
    text += shortestText(index * record.secondsPerPoint);
    text += ',';
    text += shortestText((counts - zero) * voltsPerCount);
    text += ',';
    text += std::to_string(counts);
    text += '\n';
  }
  return text;
}

}  // namespace dq
