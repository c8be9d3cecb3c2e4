#include "app/acquire_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "acquire/acquisition.h"
#include "acquire/ground_reference.h"
#include "analysis/measurement.h"
#include "app/command_arguments.h"
#include "app/measurement_report.h"
#include "app/output_names.h"
#include "app/standard_output.h"
#include "app/unsaved_record.h"
#include "console/console.h"
#include "platform/files/dos_path.h"
#include "platform/files/file_system.h"
#include "platform/unexpected_error.h"
#include "storage/waveform_save.h"
#include "storage/waveform_writer.h"

namespace dq {
namespace {

constexpr ArgumentSpec kArguments[] = {{"--ground", false}, {"-o", true},
                                       {"--count", true},   {"--interval", true},
                                       {"--timeout", true}, {"--measure", false}};
constexpr long kMostAcquisitions = 1'000'000'000;

struct AcquireRequest {
  std::int16_t averages = 0;  // 0: ATC
  bool ground = false;
  std::string output;  // "-": standard output
  long count = 1;
  double interval = 0;
  std::optional<double> timeout;
  bool measure = false;  // each record's measurements as a JSON line on standard output
  bool toStandardOutput() const { return output == kStandardOutputName; }
};

// The arguments as a request, or the reason they are refused.
std::string readRequest(const CommandArguments& arguments, AcquireRequest& request) {
  const std::vector<std::string>& words = arguments.words;
  if (words.empty()) return "expected atc or average N";
  if (words[0] == "atc") {
    if (words.size() > 1) return "unexpected argument '" + words[1] + "'";
  } else if (words[0] == "average") {
    if (words.size() < 2) return "average needs the number of averages N";
    const std::optional<long> n = wholeNumber(words[1], 1, 64);
    if (!n || !isAverageCount(static_cast<std::int16_t>(*n))) {
      return "bad number of averages '" + words[1] + "' (expected 1, 2, 4, 8, 16, 32 or 64)";
    }
    if (words.size() > 2) return "unexpected argument '" + words[2] + "'";
    request.averages = static_cast<std::int16_t>(*n);
  } else {
    return "expected atc or average N, not '" + words[0] + "'";
  }
  request.ground = arguments.flags.contains("--ground");
  const auto value = [&](std::string_view name) -> const std::string* {
    const auto found = arguments.values.find(name);
    return found == arguments.values.end() ? nullptr : &found->second;
  };
  request.output = kStandardOutputName;
  if (const std::string* output = value("-o")) {
    if (output->empty())
      return "bad value '' for -o (expected a file name, or - for standard output)";
    if (const std::string problem = numberMarkProblem(*output); !problem.empty()) {
      return "bad value '" + *output + "' for -o: " + problem;
    }
    request.output = *output;
  }
  if (const std::string* count = value("--count")) {
    const std::optional<long> k = wholeNumber(*count, 1, kMostAcquisitions);
    if (!k) return "bad value '" + *count + "' for --count (expected a whole number above 0)";
    request.count = *k;
  }
  if (const std::string* interval = value("--interval")) {
    const std::optional<double> seconds = secondsValue(*interval);
    if (!seconds) return "bad value '" + *interval + "' for --interval (expected seconds)";
    request.interval = *seconds;
  }
  const TimeoutOption timeout = timeoutOption(arguments);
  if (!timeout.error.empty()) return timeout.error;
  request.timeout = timeout.seconds;
  request.measure = arguments.flags.contains("--measure");
  if (request.measure && request.toStandardOutput()) {
    return std::string("--measure needs -o FILE: standard output takes the measurements") +
           (value("-o") ? " (- is standard output)" : "");
  }
  if (request.count > 1 && !isNumberedName(request.output)) {
    return "--count " + std::to_string(request.count) + " needs -o FILE with {n} in it" +
           (request.toStandardOutput() && value("-o") ? " (- is standard output, one record)" : "");
  }
  return {};
}

// Puts the text in place of the file through the safe replacement: the old file stays
// until the new one is complete on disk. File failures are raised as UnexpectedError.
void replaceHostFile(const std::string& name, std::string_view text) {
  FileReplacement replacement;
  beginReplacement(replacement, hostPathOf(name));
  writeReplacement(replacement, text);
  commitReplacement(replacement);
}

// Writes the record of acquisition n where the request asks; "WHERE: cause" when it could
// not be written.
std::string deliverRecord(const AcquireRequest& request, long n, std::string_view text) {
  if (request.toStandardOutput()) {
    const int failure = writeStandardOutput(text);
    return failure == 0 ? std::string() : "standard output: " + writeFailureWords(failure);
  }
  const std::string name = numberedName(request.output, n);
  if (const std::string problem = outputFileProblem(name); !problem.empty()) {
    return name + ": " + problem;
  }
  try {
    replaceHostFile(name, text);
  } catch (const UnexpectedError& e) {
    return name + ": " + fileFailureWords(e);
  }
  return {};
}

// "; the record is kept in FILE", where a record that could not be delivered now is.
std::string keptRecordText(std::string_view text, const WaveformRecord& record) {
  std::string cause;
  const std::string kept = keepUnsavedRecord(text, record.origin.acquiredUtcMs / 1000, cause);
  if (kept.empty()) return "; the record is lost: " + cause;
  return "; the record is kept in " + kept;
}

// The measurements of the whole record, as measure gives them for the file written.
Measurements measureWholeRecord(const WaveformRecord& record) {
  return measure(measuredRecord(record.samples, record.voltsPerCount, record.secondsPerPoint,
                                record.groundReference),
                 0, kWaveformPoints - 1);
}

// One acquisition, as its menu choice makes it.
Outcome acquireOnce(Program& program, const AcquireRequest& request) {
  if (request.averages == 0) return takeAtcWaveform(program);
  return takeAveragedWaveform(program, request.averages);
}

// How a series ended: its exit status, or the failure of an acquisition that ended it.
struct SeriesEnd {
  int status = 0;
  Outcome outcome;
};

// The acquisitions of the request, each written as soon as it is read; a failure or a stop
// ends the series, and the files already written stay.
SeriesEnd acquireSeries(CommandSession& session, const AcquireRequest& request,
                        bool& progressShown) {
  Program& program = session.program;
  program.completionTimeLimit = request.timeout;  // none: the wait has no limit
  if (request.ground) {
    if (Outcome ground = setGroundReference(program, true); !ground.ok()) return {1, ground};
    if (session.stopped()) return {1, {}};
  }
  // While standard error is a terminal, a progress line there.
  const bool progress = ::isatty(STDERR_FILENO) == 1;
  const std::string version = versionLine();
  Clock& clock = *session.console.clock;
  const double start = clock.monotonicSeconds();
  for (long n = 1; n <= request.count; ++n) {
    // From the start of one acquisition to the start of the next.
    const double due = start + static_cast<double>(n - 1) * request.interval;
    if (const double wait = due - clock.monotonicSeconds(); wait > 0) {
      sleepKeepingKeys(session.console, wait);  // a stop ends it at once
    }
    if (session.stopped()) return {1, {}};
    if (Outcome acquired = acquireOnce(program, request); !acquired.ok()) return {1, acquired};
    if (session.stopped()) return {1, {}};
    const WaveformRecord record = waveformInMemory(program);
    // Scale factors that no record can have (an answer "VS1 NAN", "HS1 0") make no file.
    if (const std::string problem =
            scaleFactorProblem(record.voltsPerCount, record.secondsPerPoint);
        !problem.empty()) {
      std::cerr << "dq2270: the DQ2270's scale factors make no record: " << problem << "\n";
      return {1, {}};
    }
    const std::string text = formatWaveformFile(record, version);
    if (const std::string failure = deliverRecord(request, n, text); !failure.empty()) {
      if (!session.stopped()) {
        std::cerr << "dq2270: " << failure << keptRecordText(text, record) << "\n";
      }
      return {1, {}};
    }
    if (request.measure) {
      const std::string line =
          measurementJson(numberedName(request.output, n), measureWholeRecord(record)) + "\n";
      if (const int failure = writeStandardOutput(line); failure != 0) {
        if (!session.stopped())
          std::cerr << "dq2270: standard output: " << writeFailureWords(failure) << "\n";
        return {1, {}};
      }
    }
    if (progress) {
      std::cerr << "\racquired " << n << " of " << request.count << std::flush;
      progressShown = true;
    }
  }
  return {};
}

int runAcquisitions(CommandSession& session, const AcquireRequest& request) {
  bool progressShown = false;
  const SeriesEnd end = acquireSeries(session, request, progressShown);
  if (progressShown) std::cerr << "\n";  // a failure's line then starts a line of its own
  return end.outcome.ok() ? end.status : outcomeStatus(session, end.outcome);
}

}  // namespace

PreparedCommand prepareAcquireCommand(const CommandLine& options) {
  const CommandArguments arguments = readCommandArguments(options.command, kArguments);
  if (arguments.help) return printCommandUsage(options, "acquire");
  if (!arguments.error.empty()) return refuseArguments("acquire", arguments.error);
  AcquireRequest request;
  if (const std::string error = readRequest(arguments, request); !error.empty()) {
    return refuseArguments("acquire", error);
  }
  // Where the records go is checked before anything is sent to the digitizer.
  if (request.measure && options.standardOutputClosed) {
    std::cerr << closedStandardOutputLine(options) << " (--measure writes there)\n";
    return {{}, 1};
  }
  if (request.toStandardOutput() && options.standardOutputClosed) {
    std::cerr << closedStandardOutputLine(options) << " (-o FILE writes the record to a file)\n";
    return {{}, 1};
  }
  if (!request.toStandardOutput()) {
    const std::string first = numberedName(request.output, 1);
    if (const std::string problem = outputFileProblem(first); !problem.empty()) {
      std::cerr << "dq2270: " << first << ": " << problem << "\n";
      return {{}, 1};
    }
  }
  return {[request](CommandSession& session) { return runAcquisitions(session, request); }};
}

}  // namespace dq
