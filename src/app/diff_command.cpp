/*
 * Compares two waveform files in volts and turns the result into an exit status. runDiff settles
 * the arguments first, then reads both files, converts them with measuredOf and hands them to
 * compareRecords, and prints only after the time scales are known to agree. Each step that fails
 * ends the command with its reason on standard error, so standard output carries either the
 * complete result or none.
 */
#include "app/diff_command.h"

#include <cmath>
#include <iostream>
#include <optional>
#include <string>

#include "analysis/measurement.h"
#include "analysis/record_difference.h"
#include "app/command_arguments.h"
#include "app/command_session.h"
#include "app/standard_output.h"
#include "console/value_text.h"
#include "storage/waveform_reader.h"
#include "storage/waveform_writer.h"

namespace dq {
namespace {

// --tolerance takes a value and is looked up in values; --json stands alone and is looked up in
// flags.
constexpr ArgumentSpec kArguments[] = {{"--tolerance", true}, {"--json", false}};
// Differs from 1, which tells a script that the files were compared and lie outside the tolerance.
constexpr int kTrouble = 2;

// Passes on the record's own scale and ground level, so files taken at different settings can
// still be compared in volts.
MeasuredRecord measuredOf(const WaveformRecord& record) {
  return measuredRecord(record.samples, record.voltsPerCount, record.secondsPerPoint,
                        record.groundReference);
}

}  // namespace

int runDiff(const CommandLine& options) {
  const CommandArguments arguments = readCommandArguments(options.command, kArguments);
  if (arguments.help) return printCommandUsage(options, "diff").exitStatus;
  if (!arguments.error.empty()) return refuseArguments("diff", arguments.error).exitStatus;
  if (arguments.words.size() != 2) {
    return refuseArguments("diff", "expected two waveform files A and B").exitStatus;
  }
  double tolerance = 0;
  if (const auto given = arguments.values.find("--tolerance"); given != arguments.values.end()) {
    // Volts, 0 or more and finite: the rule of every non-negative number argument.
    const std::optional<double> volts = secondsValue(given->second);
    if (!volts) {
      return refuseArguments("diff", "bad value '" + given->second +
                                         "' for --tolerance (expected volts, 0 or more)")
          .exitStatus;
    }
    tolerance = *volts;
  }

  std::optional<WaveformRecord> records[2];
  for (int i = 0; i < 2; ++i) {
    // A is read before B and the first failure ends the command, so B is not opened when A is
    // refused.
    WaveformFileRead read = readWaveformFile(arguments.words[static_cast<std::size_t>(i)]);
    if (!read.record) {
      std::cerr << "dq2270: " << read.errorText << "\n";
      return kTrouble;
    }
    records[i] = std::move(read.record);
  }
  // B goes first because the difference is B minus A. The range takes in both ends, 0 to 511.
  const RecordDifference difference =
      compareRecords(measuredOf(*records[1]), measuredOf(*records[0]), 0, kWaveformPoints - 1);
  if (!difference.sameTimeScale) {
    std::cerr << "dq2270: diff: " << arguments.words[0] << " and " << arguments.words[1]
              << " have other time scales (" << shortestText(records[0]->secondsPerPoint) << " and "
              << shortestText(records[1]->secondsPerPoint) << " s per point)\n";
    return kTrouble;
  }

  // The sign is dropped before both the printing and the verdict, so -0.03 V counts as 0.03 V.
  const double largest = std::fabs(difference.largest);
  std::string text;
  if (arguments.flags.contains("--json")) {
    text = "{\"max_abs_diff\": " + shortestText(largest) +
           ", \"index\": " + std::to_string(difference.index) +
           ", \"rms_diff\": " + shortestText(difference.rms) + "}\n";
  } else {
    text = "max_abs_diff " + formatValue(largest, "V", TextCharset::utf8) + "\nindex " +
           std::to_string(difference.index) + "\nrms_diff " +
           formatValue(difference.rms, "V", TextCharset::utf8) + "\n";
  }
  if (!printStandardOutput(options, text)) return kTrouble;
  // The limit itself still passes: with --tolerance 0.5 a largest difference of 0.5 gives 0. The
  // rms value has no part in the verdict.
  return largest <= tolerance ? 0 : 1;
}

}  // namespace dq
