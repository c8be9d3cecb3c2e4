// The waveform file reader on any text: it gives a record with positive, finite scale
// factors, or a reason and a line of the text; never anything else. A record it gives is
// written again as a file that reads back to the same record and is written the same way.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "storage/waveform_reader.h"
#include "storage/waveform_writer.h"

using dq::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const dq::WaveformFileParse parse = dq::parseWaveformFile(text);
  if (!parse.record) {
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    check(!parse.error.reason.empty(), "neither a record nor a reason");
    check(parse.error.line >= 1 && static_cast<std::size_t>(parse.error.line) <= lines,
          "an error on a line the text does not have");
    return 0;
  }
  const dq::WaveformRecord& record = *parse.record;
  check(record.voltsPerCount > 0 && std::isfinite(record.voltsPerCount), "volts per count");
  check(record.secondsPerPoint > 0 && std::isfinite(record.secondsPerPoint), "seconds per point");
  const std::string written = dq::formatWaveformFile(record, "dq2270 fuzz");
  const dq::WaveformFileParse again = dq::parseWaveformFile(written);
  check(again.record.has_value(), "a written record that does not read back");
  check(*again.record == record, "a record that changes in a write and a read");
  check(dq::formatWaveformFile(*again.record, "dq2270 fuzz") == written,
        "a record written two ways");
  return 0;
}
