#include "app/acquire_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "acquire/acquisition.h"
#include "acquire/ground_reference.h"
#include "app/command_arguments.h"
#include "console/console.h"
#include "platform/files/dos_path.h"
#include "platform/files/file_system.h"
#include "platform/unexpected_error.h"
#include "storage/waveform_save.h"
#include "storage/waveform_writer.h"

namespace dq {
namespace {

constexpr ArgumentSpec kArguments[] = {{"--ground", false},
                                       {"-o", true},
                                       {"--count", true},
                                       {"--interval", true},
                                       {"--timeout", true}};
constexpr std::string_view kNumberMark = "{n}";
constexpr long kMostAcquisitions = 1'000'000'000;

struct AcquireRequest {
  std::int16_t averages = 0;  // 0: ATC
  bool ground = false;
  std::string output;  // empty: standard output
  long count = 1;
  double interval = 0;
  std::optional<double> timeout;
};

// FILE with every "{n}" replaced by the number.
std::string numberedName(std::string name, long number) {
  const std::string text = std::to_string(number);
  for (std::size_t at = name.find(kNumberMark); at != std::string::npos;
       at = name.find(kNumberMark, at + text.size())) {
    name.replace(at, kNumberMark.size(), text);
  }
  return name;
}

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
  if (const std::string* output = value("-o")) {
    if (output->empty()) return "bad value '' for -o (expected a file name)";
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
  if (const std::string* timeout = value("--timeout")) {
    request.timeout = secondsValue(*timeout);
    if (!request.timeout || *request.timeout <= 0) {
      return "bad value '" + *timeout + "' for --timeout (expected seconds above 0)";
    }
  }
  const bool numbered = request.output.find(kNumberMark) != std::string::npos;
  if (request.count > 1 && !numbered) {
    return "--count " + std::to_string(request.count) + " needs -o FILE with {n} in it";
  }
  return {};
}

// Writes all the bytes to standard output; the errno of a failure, or 0.
int writeStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Puts the text in place of the file through the safe replacement: the old file stays
// until the new one is complete on disk. File failures are raised as UnexpectedError.
void replaceHostFile(const std::string& name, std::string_view text) {
  FileReplacement replacement;
  beginReplacement(replacement, hostPathOf(name), nullptr);
  writeReplacement(replacement, text);
  commitReplacement(replacement);
}

// One acquisition, as its menu choice makes it.
void acquireOnce(Program& program, const AcquireRequest& request) {
  if (request.averages == 0) {
    takeAtcWaveform(program);
  } else {
    takeAveragedWaveform(program, request.averages);
  }
}

// The acquisitions of the request, each written as soon as it is read; a failure stops the
// series, and the files already written stay.
int acquireSeries(CommandSession& session, const AcquireRequest& request, bool& progressShown) {
  Program& program = session.program;
  program.completionTimeLimit = request.timeout;  // none: the wait has no limit
  if (request.ground) {
    setGroundReference(program, true);
    if (session.failed()) return 1;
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
      sleepKeepingKeys(session.console, wait);
    }
    if (session.stopped()) return 1;
    acquireOnce(program, request);
    if (session.failed()) return 1;
    const std::string text = formatWaveformFile(waveformInMemory(program), version);
    if (request.output.empty()) {
      if (const int failure = writeStandardOutput(text); failure != 0) {
        std::cerr << "dq2270: standard output: " << std::strerror(failure) << "\n";
        session.failureTold = true;
        return 1;
      }
    } else {
      const std::string name = numberedName(request.output, n);
      try {
        replaceHostFile(name, text);
      } catch (const UnexpectedError& e) {
        if (!session.stopped()) {
          std::cerr << "dq2270: " << name << ": " << fileErrorWords(e.errorNumber) << "\n";
        }
        session.failureTold = true;
        return 1;
      }
    }
    if (progress) {
      std::cerr << "\racquired " << n << " of " << request.count << std::flush;
      progressShown = true;
    }
  }
  return 0;
}

int runAcquisitions(CommandSession& session, const AcquireRequest& request) {
  bool progressShown = false;
  const int status = acquireSeries(session, request, progressShown);
  if (progressShown) std::cerr << "\n";  // a failure's line then starts a line of its own
  return status;
}

}  // namespace

PreparedCommand prepareAcquireCommand(const CommandLine& options) {
  const CommandArguments arguments = readCommandArguments(options.command, kArguments);
  if (arguments.help) return printCommandUsage("acquire");
  if (!arguments.error.empty()) return refuseArguments("acquire", arguments.error);
  AcquireRequest request;
  if (const std::string error = readRequest(arguments, request); !error.empty()) {
    return refuseArguments("acquire", error);
  }
  return {[request](CommandSession& session) { return runAcquisitions(session, request); }};
}

}  // namespace dq
