/*
 * Turns a --gpib value into an open driver. findGpibBackend looks the value up in one table and
 * gives back the text after a matching prefix; openGpibDriver passes that text to the row's opener
 * and then, if a trace file was asked for, puts the tracing driver around the result. A failure
 * travels as a result without a driver, whose errorText and exitStatus the caller prints and
 * returns. backendLine uses the same lookup to describe a value without opening anything.
 */
#include "app/gpib_choice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include "gpib/backends.h"
#include "gpib/linux_gpib_driver.h"
#include "gpib/prologix_driver.h"
#include "gpib/prologix_link.h"
#include "gpib/replay_driver.h"
#include "gpib/trace_reader.h"
#include "platform/files/file_system.h"
#include "platform/text/whole_field.h"
#include "sim/scenario.h"
#include "sim/sim_driver.h"

namespace dq {
namespace {

// A null driver is accepted too: a factory that failed passes its message through here, and the
// result keeps the default exit status 1.
GpibChoiceResult opened(std::unique_ptr<GpibDriver> driver, std::string errorText = {}) {
  GpibChoiceResult result;
  result.driver = std::move(driver);
  result.errorText = std::move(errorText);
  return result;
}

GpibChoiceResult openNone(std::string_view, const CommandLine&) {
  return opened(makeNoneDriver());
}

GpibChoiceResult openSim(std::string_view, const CommandLine& options) {
  // An explicit "sim" and the default both come here. Only the default prints the line, since
  // nothing else before the screen is taken says that the readings are simulated.
  if (!options.gpibGiven) {
    std::cerr << "dq2270: no --gpib given; using the built-in simulated DQ2270\n";
  }
  return opened(makeSimDriver(SimScenario{}));
}

GpibChoiceResult openSimScenario(std::string_view file, const CommandLine&) {
  ScenarioParse parse = parseScenarioFile(std::string(file));
  if (!parse.scenario) {
    GpibChoiceResult result;
    result.errorText = scenarioErrorText(parse.error);
    result.exitStatus = 2;
    return result;
  }
  return opened(makeSimDriver(std::move(*parse.scenario)));
}

// target has at least one character, because findGpibBackend matches a prefix only when text
// follows it; front() depends on that.
GpibChoiceResult openPrologix(std::string_view target, const CommandLine&) {
  // A serial adapter that is not there at all is refused now, before the screen
  // is taken; a network adapter that does not answer is not: it may be switched
  // on later.
  if (target.front() == '/') {
    // The options after a comma are not part of the path: "/dev/ttyUSB0,baud=9600" is looked up as
    // "/dev/ttyUSB0". Without a comma find gives npos and substr takes the whole target.
    const std::string path(target.substr(0, target.find(',')));
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      GpibChoiceResult result;
      result.errorText = "cannot open " + path + ": " + std::strerror(errno);
      return result;
    }
  }
  std::string errorText;
  std::unique_ptr<GpibDriver> driver = makePrologixDriver(std::string(target), errorText);
  return opened(std::move(driver), std::move(errorText));
}

std::string checkPrologix(std::string_view target) {
  std::string errorText;
  if (parseLinkTarget(target, errorText)) return {};
  constexpr std::string_view kPrefix = "prologix: ";
  // The parser's own prefix is cut so that the caller can put its own words before the reason; a
  // message without the prefix is returned whole.
  return errorText.starts_with(kPrefix) ? errorText.substr(kPrefix.size()) : errorText;
}

GpibChoiceResult openLinuxGpib(std::string_view, const CommandLine&) {
  std::string errorText;
  std::unique_ptr<GpibDriver> driver = makeLinuxGpibDriver(errorText);
  return opened(std::move(driver), std::move(errorText));
}

// "TRACE" or "TRACE#N": the file and the number of its run (1 without it).
struct ReplayTarget {
  std::string file;
  int run = 1;
};

// Only digits after the last '#' count as a run number, so file names may hold a '#' themselves:
// "a#b" is a file, run 1, and "a#2#3" is run 3 of "a#2". A trailing '#' also stays in the name. On
// a refusal why is set and nothing is returned; otherwise why is left alone, which checkReplay
// relies on.
std::optional<ReplayTarget> replayTarget(std::string_view rest, std::string& why) {
  ReplayTarget target{std::string(rest), 1};
  const std::size_t mark = rest.rfind('#');
  if (mark == std::string_view::npos || mark + 1 == rest.size()) return target;
  const std::string_view digits = rest.substr(mark + 1);
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return target;
  const std::optional<int> run = parseWholeField<int>(digits);
  if (!run || *run < 1) {
    why = "the run number after # counts from 1";
    return std::nullopt;
  }
  // Tested after the run number, so "#0" is refused for its number and "#5" for its missing file.
  if (mark == 0) {
    why = "expected a trace file before #";
    return std::nullopt;
  }
  return ReplayTarget{std::string(rest.substr(0, mark)), *run};
}

std::string checkReplay(std::string_view rest) {
  std::string why;
  replayTarget(rest, why);
  return why;
}

// The file's bytes, or the errno of why they could not be read.
int readWholeFile(const std::string& path, std::string& text) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!file.isOpen()) return errno;
  struct stat info {};
  // Opening a directory for reading succeeds, so it has to be turned away here to be reported as
  // one.
  if (::fstat(file.get(), &info) == 0 && S_ISDIR(info.st_mode)) return EISDIR;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.append(chunk, static_cast<std::size_t>(got));
  }
}

// The same file: one inode on one device (a link or another spelling of the
// path too).
bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  // A path that cannot be looked up counts as a different file. That is the usual case for a new
  // trace, which does not exist until the tracing driver is made.
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Every refusal of a replay ends with status 2, where a Prologix or linux-gpib failure keeps 1.
GpibChoiceResult refusedReplay(std::string errorText) {
  GpibChoiceResult result;
  result.errorText = std::move(errorText);
  result.exitStatus = 2;
  return result;
}

GpibChoiceResult openReplay(std::string_view rest, const CommandLine& options) {
  std::string why;
  const std::optional<ReplayTarget> target = replayTarget(rest, why);
  if (!target) return refusedReplay("bad value for --gpib replay: " + why);
  // The trace would be read while it is appended to: the replay would meet its
  // own calls.
  if (!options.traceFile.empty() && sameFile(options.traceFile, target->file)) {
    return refusedReplay("--trace " + options.traceFile + " is the trace being replayed");
  }
  std::string text;
  if (const int error = readWholeFile(target->file, text); error != 0) {
    return refusedReplay("cannot read the trace " + target->file + ": " + std::strerror(error));
  }
  TraceRead read = readTrace(text);
  if (read.errorLine != 0) {
    return refusedReplay(target->file + ":" + std::to_string(read.errorLine) + ": " + read.reason);
  }
  // replayTarget lets no run below 1 through, so the cast cannot wrap and the index below starts
  // at 0. In a trace of 2 runs, "#2" takes runs[1] and "#3" is refused.
  if (static_cast<std::size_t>(target->run) > read.runs.size()) {
    const std::size_t held = read.runs.size();
    return refusedReplay(
        target->file + ": no run " + std::to_string(target->run) + " in it (" +
        (held == 0 ? std::string("it holds none") : "it holds " + std::to_string(held)) + ")");
  }
  TraceRun& run = read.runs[static_cast<std::size_t>(target->run) - 1];
  return opened(makeReplayDriver(target->file, std::move(run)));
}

// A row without a check accepts any rest. "sim" and "sim:" do not compete, as a name without a
// colon must equal the whole value, so the order of the rows does not affect the lookup.
constexpr GpibBackend kBackends[] = {
    {"sim", "sim", openSim},
    {"sim:", "sim:FILE", openSimScenario},
    {"none", "none", openNone},
    {"prologix:", "prologix:HOST[:PORT] | prologix:/dev/DEVICE[,baud=N]", openPrologix,
     checkPrologix},
    {"linux-gpib", "linux-gpib", openLinuxGpib},
    {"replay:", "replay:TRACE[#N]", openReplay, checkReplay},
};

}  // namespace

// The name loses its colon and a space follows: "sim:a.txt" becomes "sim a.txt". A Prologix target
// is parsed to get its port, and an IPv6 host is put in brackets to keep its colons apart from the
// port's. A target that does not parse is copied as it was given, and so is a value that no row
// matches.
std::string backendLine(std::string_view value) {
  std::string_view rest;
  const GpibBackend* backend = findGpibBackend(value, rest);
  std::string line(value);
  if (backend != nullptr && backend->name.back() == ':') {
    line = std::string(backend->name.substr(0, backend->name.size() - 1)) + " ";
    std::string errorText;
    const std::optional<LinkTargetForm> form =
        backend->name == "prologix:" ? parseLinkTarget(rest, errorText) : std::nullopt;
    if (form && !form->target.serialPath.empty()) {
      line += form->target.serialPath;
    } else if (form) {
      const bool v6 = form->host.find(':') != std::string::npos;
      line += (v6 ? "[" + form->host + "]" : form->host) + ":" + form->port;
    } else {
      line += rest;
    }
  }
  for (char& c : line) {
    // Without the cast, bytes above 0x7F are negative where char is signed, and each byte of a
    // UTF-8 file name would turn into '?'.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return line;
}

std::span<const GpibBackend> gpibBackends() {
  return kBackends;
}

// rest is a view into value, so value must outlive it, and it is left unchanged when null is
// returned. A bare "sim:" matches no row.
const GpibBackend* findGpibBackend(std::string_view value, std::string_view& rest) {
  for (const GpibBackend& backend : kBackends) {
    if (backend.name.back() == ':') {
      if (value.size() > backend.name.size() && value.starts_with(backend.name)) {
        rest = value.substr(backend.name.size());
        return &backend;
      }
    } else if (value == backend.name) {
      rest = {};
      return &backend;
    }
  }
  return nullptr;
}

// A stop by SIGINT, signal 2, gives 130.
int exitStatusOfStop(int reason) {
  return reason == kReplayLeftTheRun ? 2 : 128 + reason;
}

GpibChoiceResult openGpibDriver(const CommandLine& options) {
  std::string_view rest;
  const GpibBackend* backend = findGpibBackend(options.gpib, rest);
  if (backend == nullptr) {  // the command line accepts only values of the table
    GpibChoiceResult result;
    result.errorText = "bad value '" + options.gpib + "' for --gpib";
    result.exitStatus = 2;
    return result;
  }
  GpibChoiceResult result = backend->open(rest, options);
  // Leaving here keeps a failed backend from creating or touching the trace file.
  if (!result.driver) return result;
  if (!options.traceFile.empty()) {
    // The tracing driver takes ownership of the opened one. If it cannot be made, the caller gets
    // no driver at all rather than an untraced one.
    result.driver = makeTracingDriver(std::move(result.driver), options.traceFile, result.errorText,
                                      TraceRunStart{versionNumber(), options.arguments});
    // A trace file that cannot be opened is a mistake on the command line, like
    // its value.
    if (!result.driver) result.exitStatus = 2;
  }
  return result;
}

}  // namespace dq
