/*
 * Turns scenario text into a SimScenario, or into a ScenarioError for the first problem met.
 * parseScenarioFile reads the file within a size limit and hands its text to parseScenarioText,
 * which strips comments, splits lines and feeds a Reader. The Reader remembers the current
 * section, and that choice decides which handler takes a key; values are checked for form and
 * range before they are stored. Problems travel as a thrown Failure without a line number, and
 * parseScenarioText catches it and adds the name and line. Reader::finish has to run after the
 * last line, because it settles the signal shape against the sample file and loads the samples.
 */
#include "sim/scenario.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/file_descriptor.h"
#include "platform/text/ascii_text.h"
#include "platform/text/whole_field.h"
#include "sim/command_message.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <system_error>

namespace dq {
namespace {

// Scenario and sample files are small; anything larger is refused before it is read.
constexpr std::size_t kMaxFileBytes = 1 << 20;

// White space within a line of the file (the line ends are split off before).
bool isBlankWithinLine(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The result is a view into the caller's characters, so it must not outlive them.
std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlankWithinLine(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlankWithinLine(s.back())) s.remove_suffix(1);
  return s;
}

// Shows a value in an error message without control bytes and without running on.
std::string shown(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 40)) {
    // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed, pass
    // the test below 0x20 and turn UTF-8 text into question marks.
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7f) ? '?' : c;
  }
  if (s.size() > 40) out += "...";
  return "\"" + out + "\"";
}

// Carries only the reason, since the code that throws it does not know where it is in the
// scenario. It is not derived from std::exception, so a handler has to name it.
struct Failure {
  std::string reason;
};

std::optional<double> readDouble(std::string_view s) {
  return numberArgument(trim(s));
}

// Removes one leading plus sign before parsing, so "+5" reaches the parser as "5".
std::optional<std::int64_t> readInteger(std::string_view s) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  return parseWholeField<std::int64_t>(s);
}

// Both bounds are allowed values unless lowOpen is set, which shuts out the lower one. With 0 to
// 1.0e4 and lowOpen, "0" fails with "out of range (above 0 to 10000)", which is how the
// per-division settings refuse zero.
double number(std::string_view value, double low, double high, bool lowOpen = false) {
  const auto v = readDouble(value);
  if (!v) throw Failure{"not a number: " + shown(value)};
  if (*v < low || (lowOpen && *v == low) || *v > high) {
    std::ostringstream text;
    text << shown(value) << " is out of range (" << (lowOpen ? "above " : "") << low << " to "
         << high << ")";
    throw Failure{text.str()};
  }
  return *v;
}

// The range is checked in 64 bits, so callers can cast the result to int afterwards without loss
// as long as their bounds fit an int. For an address limited to 0 to 30, "31" is refused here.
std::int64_t integer(std::string_view value, std::int64_t low, std::int64_t high) {
  const auto v = readInteger(value);
  if (!v) throw Failure{"not a whole number: " + shown(value)};
  if (*v < low || *v > high) {
    throw Failure{shown(value) + " is out of range (" + std::to_string(low) + " to " +
                  std::to_string(high) + ")"};
  }
  return *v;
}

bool yesNo(std::string_view value) {
  const std::string v = asciiLower(trim(value));
  if (v == "yes" || v == "on" || v == "true" || v == "1") return true;
  if (v == "no" || v == "off" || v == "false" || v == "0") return false;
  throw Failure{"expected yes or no, not " + shown(value)};
}

// One of the given words (compared without regard to case); returns it in upper case.
std::string keyword(std::string_view value, std::initializer_list<std::string_view> words) {
  // Only the value is folded to upper case, so the words passed in must already be upper case or
  // they could not match.
  const std::string v = asciiUpper(trim(value));
  std::string list;
  for (std::string_view w : words) {
    if (v == w) return v;
    if (!list.empty()) list += ", ";
    list += w;
  }
  throw Failure{"expected one of " + list + ", not " + shown(value)};
}

// Scenario and sample files must be regular files: a FIFO or a device could keep the
// open or the read waiting forever. The open does not wait, so that it can be refused.
bool readWholeFile(const std::string& path, std::string& text, std::string& reason) {
  // O_NOCTTY keeps a terminal named by mistake from becoming the controlling terminal before the
  // file type check refuses it.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.isOpen()) {
    reason = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  const int fd = file.get();
  struct stat info {};
  // The check is made on the open descriptor, not on the path, so the file examined is the one
  // that is read even if the path is replaced meanwhile.
  if (::fstat(fd, &info) != 0) {
    reason = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    reason = "not a regular file";
    return false;
  }
  if (static_cast<std::uint64_t>(info.st_size) > kMaxFileBytes) {
    reason = "file is larger than 1 MB";
    return false;
  }
  std::string buffer;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    // A signal can interrupt the read before any byte arrives; that is no error, so the read is
    // tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      reason = std::string("cannot read: ") + std::strerror(errno);
      return false;
    }
    if (got == 0) break;
    // The size is counted again while reading, because the file may grow after fstat. A file of
    // exactly 1048576 bytes is still accepted.
    if (buffer.size() + static_cast<std::size_t>(got) > kMaxFileBytes) {
      reason = "file is larger than 1 MB";
      return false;
    }
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
  // The caller's text is changed only here, so a failed read leaves it as it was.
  text = std::move(buffer);
  return true;
}

// An absolute file name ignores the directory, and an empty directory leaves the name relative to
// the current one. "runs" and "a.csv" give "runs/a.csv", as do "runs/" and "a.csv".
std::string joinPath(std::string_view directory, std::string_view file) {
  if (directory.empty() || (!file.empty() && file.front() == '/')) return std::string(file);
  std::string out(directory);
  if (out.back() != '/') out += '/';
  out += file;
  return out;
}

// The 512 values of a sample file: every number in it, in order; a first line that holds
// something other than numbers is taken as a column header and skipped.
std::vector<double> readSampleFile(const std::string& path) {
  std::string text;
  std::string reason;
  if (!readWholeFile(path, text, reason))
    throw Failure{"sample file " + shown(path) + ": " + reason};
  std::vector<double> values;
  int lineNumber = 0;
  // Set by the first line with content, be it header or numbers, so at most one header line is
  // skipped.
  bool sawData = false;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    if (const auto hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    line = trim(line);
    if (line.empty()) continue;
    std::vector<double> fields;
    bool numeric = true;
    std::size_t start = 0;
    while (start <= line.size()) {
      std::size_t stop = line.find_first_of(",; \t", start);
      if (stop == std::string_view::npos) stop = line.size();
      const std::string_view field = trim(line.substr(start, stop - start));
      start = stop + 1;
      // Neighbouring separators produce empty fields, which are dropped: "1, 2" splits into "1",
      // "" and "2" and yields two values.
      if (field.empty()) continue;
      const auto v = readDouble(field);
      if (!v) {
        numeric = false;
        // After the first line with content, a field that is not a number is an error. The reason
        // names the sample file's own line, while the ScenarioError around it carries the
        // scenario's line.
        if (sawData) {
          throw Failure{"sample file " + shown(path) + " line " + std::to_string(lineNumber) +
                        ": not a number: " + shown(field)};
        }
        break;
      }
      fields.push_back(*v);
    }
    // Numbers already collected from a header are discarded with it: a first line "0.1, volts"
    // contributes nothing to the values.
    if (!sawData && !numeric) {
      sawData = true;  // the header line
      continue;
    }
    sawData = true;
    values.insert(values.end(), fields.begin(), fields.end());
    // Reading stops once the limit is passed, so the exact total is unknown then and the message
    // says "more than 512" instead of a count.
    if (values.size() > static_cast<std::size_t>(kSimRecordPoints)) break;
  }
  if (values.size() != static_cast<std::size_t>(kSimRecordPoints)) {
    throw Failure{"sample file " + shown(path) + " holds " +
                  (values.size() > static_cast<std::size_t>(kSimRecordPoints)
                       ? std::string("more than 512")
                       : std::to_string(values.size())) +
                  " values, not 512"};
  }
  return values;
}

// The numeric values go into the duplicate-key ids built in Reader::entry, so they must stay
// distinct.
enum class Section { top, mainframe, vertical, timebase, signal, timing, faults };

// Holds what has to survive from one line to the next. Fields of the scenario start at the
// defaults of SimScenario, and a key that is absent leaves its default in place. One Reader serves
// one text.
struct Reader {
  SimScenario scenario;
  std::string baseDirectory;
  Section section = Section::top;
  std::set<std::string> seen;  // "section/key", for duplicates
  // Tells a shape that was written out from the default sine, so that finish() can let a sample
  // file replace the default but not a contradicting choice.
  bool shapeGiven = false;
  std::string sampleFile;
  // Kept so that trouble with the sample file, found only after the last line, is still reported
  // at the line that named it. It stays 0 when no file is named.
  int sampleFileLine = 0;

  void sectionHeader(std::string_view name) {
    const std::string n = asciiLower(trim(name));
    if (n == "mainframe")
      section = Section::mainframe;
    else if (n == "vertical")
      section = Section::vertical;
    else if (n == "timebase")
      section = Section::timebase;
    else if (n == "signal")
      section = Section::signal;
    else if (n == "timing")
      section = Section::timing;
    else if (n == "faults")
      section = Section::faults;
    else {
      throw Failure{"unknown section " + shown(name) +
                    " (sections: mainframe, vertical, timebase, signal, timing, faults)"};
    }
  }

  void entry(std::string_view rawKey, std::string_view value, int line) {
    const std::string key = asciiLower(trim(rawKey));
    if (key.empty()) throw Failure{"missing key before \"=\""};
    // The section number keeps equal keys apart: "offset" becomes "2/offset" in [vertical] and
    // "4/offset" in [signal]. Since ids outlive a change of section, a key repeated after its
    // section is opened again still counts as a duplicate.
    const std::string id = std::to_string(static_cast<int>(section)) + "/" + key;
    if (!seen.insert(id).second) throw Failure{"key " + shown(key) + " is given twice"};
    // Blank values are refused here, so the section handlers can rely on getting some text.
    if (trim(value).empty()) throw Failure{"missing value for " + shown(key)};
    switch (section) {
      case Section::top:
        return top(key, value);
      case Section::mainframe:
        return mainframe(key, value);
      case Section::vertical:
        return vertical(key, value);
      case Section::timebase:
        return timebase(key, value);
      case Section::signal:
        return signal(key, value, line);
      case Section::timing:
        return timing(key, value);
      case Section::faults:
        return faults(key, value);
    }
  }

  [[noreturn]] static void unknown(std::string_view key, std::string_view where) {
    throw Failure{"unknown key " + shown(key) + " in " + std::string(where)};
  }

  // These keys are accepted only before the first section header, because no header leads back to
  // this section.
  void top(const std::string& key, std::string_view value) {
    if (key == "name") {
      scenario.name = std::string(trim(value));
    } else if (key == "primary-address") {
      scenario.primaryAddress = static_cast<int>(integer(value, 0, 30));
    } else if (key == "answer-terminator") {
      scenario.answerTerminator =
          keyword(value, {"NONE", "LF"}) == "LF" ? AnswerTerminator::lf : AnswerTerminator::none;
    } else {
      unknown(key, "the scenario's first lines (name, primary-address, answer-terminator)");
    }
  }

  void mainframe(const std::string& key, std::string_view value) {
    MainframeSettings& m = scenario.mainframe;
    if (key == "mode")
      m.mode = keyword(value, {"DIG"});
    else if (key == "digitizer")
      m.digitizer = keyword(value, {"DAT", "SA", "DEF"});
    else if (key == "opc")
      m.opcOn = keyword(value, {"ON", "OFF"}) == "ON";
    else if (key == "display")
      m.display = keyword(value, {"ATC", "SA"});
    else
      unknown(key, "[mainframe]");
  }

  void vertical(const std::string& key, std::string_view value) {
    VerticalSettings& v = scenario.vertical;
    if (key == "volts-per-division")
      v.voltsPerDivision = number(value, 0.0, 1.0e4, true);
    else if (key == "coupling")
      v.coupling = keyword(value, {"DC", "AC", "GND"});
    else if (key == "offset")
      v.offsetVolts = number(value, -1.0e4, 1.0e4);
    else
      unknown(key, "[vertical]");
  }

  void timebase(const std::string& key, std::string_view value) {
    TimebaseSettings& t = scenario.timebase;
    if (key == "seconds-per-division")
      t.secondsPerDivision = number(value, 0.0, 1.0e4, true);
    else if (key == "mode")
      t.mode = keyword(value, {"NORM", "PPA"});
    else if (key == "trigger-source")
      t.triggerSource = keyword(value, {"AUTO", "INT", "EXT", "LINE"});
    else
      unknown(key, "[timebase]");
  }

  void signal(const std::string& key, std::string_view value, int line) {
    SignalSpec& s = scenario.signal;
    if (key == "shape") {
      // keyword() returns one of these five words or throws, so the last branch below can only
      // mean FILE.
      const std::string shape = keyword(value, {"SINE", "SQUARE", "RAMP", "NOISE", "FILE"});
      s.shape = shape == "SINE"     ? SignalShape::sine
                : shape == "SQUARE" ? SignalShape::square
                : shape == "RAMP"   ? SignalShape::ramp
                : shape == "NOISE"  ? SignalShape::noise
                                    : SignalShape::file;
      shapeGiven = true;
    } else if (key == "amplitude") {
      s.amplitude = number(value, -1.0e4, 1.0e4);
    } else if (key == "offset") {
      s.offset = number(value, -1.0e4, 1.0e4);
    } else if (key == "frequency") {
      s.frequency = number(value, 0.0, 1.0e12);
    } else if (key == "seed") {
      // Parsed apart from integer(), whose signed 64-bit result could not hold the upper half of
      // the seed range.
      const std::optional<std::uint64_t> seed = parseWholeField<std::uint64_t>(trim(value));
      if (!seed) throw Failure{"not a seed (a whole number 0 or more): " + shown(value)};
      s.seed = *seed;
    } else if (key == "noise") {
      s.noise = number(value, 0.0, 1.0e4);
    } else if (key == "ground-noise") {
      s.groundNoise = number(value, 0.0, 1000.0);
    } else if (key == "file") {
      // The name is only noted here. Opening waits for finish(), since the shape key may still
      // follow on a later line.
      sampleFile = std::string(trim(value));
      sampleFileLine = line;
    } else if (key == "file-units") {
      s.sampleUnits = keyword(value, {"VOLTS", "COUNTS"}) == "COUNTS" ? SampleUnits::counts
                                                                      : SampleUnits::volts;
    } else {
      unknown(key, "[signal]");
    }
  }

  void timing(const std::string& key, std::string_view value) {
    SimTiming& t = scenario.timing;
    if (key == "factor")
      t.factor = number(value, 0.0, 1000.0);
    else if (key == "atc")
      t.atcSeconds = number(value, 0.0, 3600.0);
    else if (key == "average-per-record")
      t.averagePerRecordSeconds = number(value, 0.0, 3600.0);
    else if (key == "defect-removal")
      t.defectRemovalSeconds = number(value, 0.0, 3600.0);
    else if (key == "transfer-timeout")
      t.transferTimeoutSeconds = number(value, 0.0, 3600.0);
    else
      unknown(key, "[timing]");
  }

  void faults(const std::string& key, std::string_view value) {
    SimFaults& f = scenario.faults;
    if (key == "device-absent") {
      f.deviceAbsent = yesNo(value);
    } else if (key == "silent-mainframe" || key == "silent-vertical" || key == "silent-timebase") {
      // The index follows the unit order of SimFaults::silentAfterQueries, so "silent-timebase =
      // 3" sets element 2 to 3. A value of 0 is not the same as leaving the key out, which leaves
      // the optional empty.
      const int unit = key == "silent-mainframe" ? 0 : key == "silent-vertical" ? 1 : 2;
      f.silentAfterQueries[static_cast<std::size_t>(unit)] =
          static_cast<int>(integer(value, 0, 1'000'000'000));
    } else if (key == "never-complete") {
      // One key sets both flags, so BOTH is needed to ask for the two faults together; a second
      // never-complete line would be refused as a duplicate.
      const std::string which = keyword(value, {"NO", "ACQUISITION", "DEFECT-REMOVAL", "BOTH"});
      f.acquisitionNeverCompletes = which == "ACQUISITION" || which == "BOTH";
      f.defectRemovalNeverCompletes = which == "DEFECT-REMOVAL" || which == "BOTH";
    } else if (key == "short-block") {
      f.shortBlockDataBytes = static_cast<int>(integer(value, 0, 1023));
    } else if (key == "drop-after-bytes") {
      f.dropAfterBytes = integer(value, 0, std::int64_t{1} << 50);
    } else {
      unknown(key, "[faults]");
    }
  }

  // Settles shape and file whatever their order in the text. A file alone switches the shape to
  // file, a file with another written shape fails, and the file shape without a file fails too.
  void finish() {
    SignalSpec& s = scenario.signal;
    if (!sampleFile.empty()) {
      if (shapeGiven && s.shape != SignalShape::file) {
        throw Failure{"a sample file is given but the shape is not \"file\""};
      }
      s.shape = SignalShape::file;
      s.samples = readSampleFile(joinPath(baseDirectory, sampleFile));
    } else if (s.shape == SignalShape::file) {
      throw Failure{"shape \"file\" needs \"file = NAME\" in [signal]"};
    }
  }
};

}  // namespace

std::string scenarioErrorText(const ScenarioError& error) {
  if (error.line > 0) return error.file + ":" + std::to_string(error.line) + ": " + error.reason;
  return error.file + ": " + error.reason;
}

ScenarioParse parseScenarioText(std::string_view text, std::string_view name,
                                std::string_view baseDirectory) {
  ScenarioParse result;
  Reader reader;
  reader.baseDirectory = std::string(baseDirectory);
  int line = 0;
  std::size_t pos = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // a UTF-8 byte order mark
  try {
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view content = text.substr(pos, end - pos);
      pos = end + 1;
      // Counted before blank and comment lines are skipped, so the number matches what an editor
      // shows.
      ++line;
      // The comment is cut off before the line is split, so a value cannot contain "#": "file =
      // a#1.csv" names the file "a".
      if (const auto hash = content.find('#'); hash != std::string_view::npos) {
        content = content.substr(0, hash);
      }
      // A NUL in a file name would end the path early once it is passed to open() as a C string.
      // One inside a comment does no harm and has already been cut away.
      if (content.find('\0') != std::string_view::npos) throw Failure{"a NUL byte in the line"};
      content = trim(content);
      if (content.empty()) continue;
      if (content.front() == '[') {
        // A lone "[" fails this test, so the content has at least two characters when the brackets
        // are removed below.
        if (content.back() != ']') throw Failure{"a section header must end with \"]\""};
        reader.sectionHeader(content.substr(1, content.size() - 2));
        continue;
      }
      // Only the first equals sign separates key from value, so "name = a=b" gives the name "a=b".
      const auto equals = content.find('=');
      if (equals == std::string_view::npos) {
        throw Failure{"expected \"key = value\" or \"[section]\", not " + shown(content)};
      }
      reader.entry(content.substr(0, equals), content.substr(equals + 1), line);
    }
    // Must come before finish(), because the handler below reports whatever line holds. With no
    // file named it becomes 0 and the message has no line number.
    line = reader.sampleFileLine;
    reader.finish();
  } catch (const Failure& failure) {
    result.error = ScenarioError{std::string(name), line, failure.reason};
    return result;
  }
  // A scenario still called "default", even by its own name key, takes the name passed in, which
  // is the path when parseScenarioFile is the caller.
  if (reader.scenario.name == "default" && !name.empty()) reader.scenario.name = std::string(name);
  result.scenario = std::move(reader.scenario);
  return result;
}

ScenarioParse parseScenarioFile(const std::string& path) {
  std::string text;
  std::string reason;
  if (!readWholeFile(path, text, reason)) {
    ScenarioParse result;
    result.error = ScenarioError{path, 0, reason};
    return result;
  }
  std::string directory;
  // The slash is kept, so "/a.txt" gives the directory "/". A path without a slash leaves the
  // directory empty, and sample files are then looked up from the current directory.
  if (const auto slash = path.rfind('/'); slash != std::string::npos) {
    directory = path.substr(0, slash + 1);
  }
  return parseScenarioText(text, path, directory);
}

}  // namespace dq
