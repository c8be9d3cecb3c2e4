/*
 * Measures one waveform file between two points and prints the result as lines or as JSON. The
 * arguments and the state of standard output are checked before the file is opened, so those
 * errors are reported first. The samples and their scale factors then go through measuredRecord
 * into measure, together with the range.
 */
#include "app/measure_command.h"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/measurement.h"
#include "app/command_arguments.h"
#include "app/command_session.h"
#include "app/measurement_report.h"
#include "app/standard_output.h"
#include "program/program_state.h"
#include "storage/waveform_reader.h"

namespace dq {
namespace {

// The flag tells whether an option takes a value: --points is looked up in arguments.values,
// --json in arguments.flags.
constexpr ArgumentSpec kArguments[] = {{"--points", true}, {"--json", false}};

// Both ends are indexes and both belong to the record; the defaults cover all of it.
struct PointRange {
  int first = 0;
  int last = kWaveformPoints - 1;
};

// "A:B" as a range of indexes, or the reason it is refused.
std::string readPoints(std::string_view text, PointRange& range) {
  const std::string bad = "bad value '" + std::string(text) + "' for --points";
  const std::size_t colon = text.find(':');
  // Without a colon both ends stay empty, so "100" gets the same refusal as an end that is no
  // number or is out of bounds.
  const std::optional<long> first =
      colon == std::string_view::npos ? std::nullopt
                                      : wholeNumber(text.substr(0, colon), 0, kWaveformPoints - 1);
  const std::optional<long> last =
      colon == std::string_view::npos ? std::nullopt
                                      : wholeNumber(text.substr(colon + 1), 0, kWaveformPoints - 1);
  // The bounds are computed from kWaveformPoints but the 511 is written out, so the two must be
  // changed together.
  if (!first || !last) return bad + " (expected A:B, two indexes 0 to 511)";
  // Equal ends are refused too: "10:20" passes, "20:10" and "10:10" do not. range is written only
  // after this test, so a refused value leaves the defaults in place.
  if (*first >= *last) return bad + ": A must be below B";
  range = {static_cast<int>(*first), static_cast<int>(*last)};
  return {};
}

}  // namespace

int runMeasure(const CommandLine& options) {
  const CommandArguments arguments = readCommandArguments(options.command, kArguments);
  if (arguments.help) return printCommandUsage(options, "measure").exitStatus;
  if (!arguments.error.empty()) return refuseArguments("measure", arguments.error).exitStatus;
  if (arguments.words.empty()) return refuseArguments("measure", "expected FILE").exitStatus;
  if (arguments.words.size() > 1) {
    return refuseArguments("measure", "unexpected argument '" + arguments.words[1] + "'")
        .exitStatus;
  }
  PointRange range;
  if (const auto points = arguments.values.find("--points"); points != arguments.values.end()) {
    if (const std::string error = readPoints(points->second, range); !error.empty()) {
      return refuseArguments("measure", error).exitStatus;
    }
  }
  if (options.standardOutputClosed) {
    std::cerr << closedStandardOutputLine(options) << "\n";
    return 1;
  }
  const std::string& file = arguments.words.front();
  const WaveformFileRead read = readWaveformFile(file);
  if (!read.record) {
    std::cerr << "dq2270: " << read.errorText << "\n";
    // The reader chooses the status, which keeps its distinction between kinds of failure.
    return read.exitStatus;
  }
  const WaveformRecord& record = *read.record;
  const Measurements m = measure(measuredRecord(record.samples, record.voltsPerCount,
                                                record.secondsPerPoint, record.groundReference),
                                 range.first, range.last);
  // The JSON text gets its line end here, while the plain lines are printed just as
  // measurementLines returns them.
  const std::string text =
      arguments.flags.contains("--json") ? measurementJson(file, m) + "\n" : measurementLines(m);
  return printStandardOutput(options, text) ? 0 : 1;
}

}  // namespace dq
