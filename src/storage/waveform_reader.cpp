#include "storage/waveform_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/files/file_system.h"
#include "platform/text/utf8.h"
#include "platform/text/whole_field.h"
#include "storage/utc_text.h"

namespace dq {
namespace {

// A waveform file is about 30 kB. Lines that the reader passes over may be of any
// length, but what it reads is bounded: a row, or the value of a header line it uses,
// longer than this is not one; and no file is read beyond kReadLimit.
constexpr std::size_t kLongestUsedLine = 256;
constexpr std::size_t kReadLimit = std::size_t{64} << 20;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The text in quotes as a message shows it: its first 40 bytes, control characters as
// \r, \t or \xNN, so that a line of the file cannot garble the message.
std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string shown;
  for (char c : text.substr(0, kShown)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    } else {
      shown += c;
    }
  }
  if (text.size() > kShown) shown += "...";
  return "'" + shown + "'";
}

// A signed integer: an optional sign and digits; nothing when it is not one or is out of
// the type's range.
template <typename Number>
std::optional<Number> signedInteger(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  if (text.starts_with('+')) text.remove_prefix(1);
  return parseWholeField<Number>(text);
}

// The text is a decimal number: an optional sign, digits with an optional point (a digit
// before the point is optional, one after it then required), an optional exponent.
bool isDecimalText(std::string_view text) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

// A number field: a finite decimal number (such as "+0.5", ".5", "1e-3"; not "nan",
// "inf" or "1e400"); nothing otherwise.
template <typename Number>
std::optional<Number> decimalNumber(std::string_view text) {
  if (!isDecimalText(text)) return std::nullopt;
  if (text.starts_with('+')) text.remove_prefix(1);
  const std::optional<Number> value = parseWholeField<Number>(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// A header line as a spreadsheet may save it back: with the empty cells of the other
// columns as trailing commas ("# dq2270 waveform 1,,,"), and in one level of double
// quotes ("\"# operator: A, B\",,,"). Rows are not cleaned so.
std::string_view spreadsheetCell(std::string_view line, std::string& unquoted) {
  while (!line.empty() && (line.back() == ',' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
    unquoted.clear();
    const std::string_view inside = line.substr(1, line.size() - 2);
    for (std::size_t i = 0; i < inside.size(); ++i) {
      unquoted += inside[i];
      if (inside[i] == '"' && i + 1 < inside.size() && inside[i + 1] == '"') ++i;
    }
    return unquoted;
  }
  return line;
}

// The position of the first byte that is not UTF-8 text (a NUL, another control
// character than tab and CR, or a broken UTF-8 sequence), or npos.
std::size_t firstNonTextByte(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte < 0x20 && byte != '\t' && byte != '\r') return i;
    if (byte == 0x7F) return i;
    const Utf8Step step = decodeUtf8(line.substr(i));
    if (step.result != Utf8Step::Result::complete) return i;
    i += step.length;
  }
  return std::string_view::npos;
}

// Reads the file's text line by line.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);  // a byte order mark
  }

  // The record, or false with error() telling why.
  bool read() {
    if (text_.empty()) {
      return fail(
          1, "the file is empty; a waveform file begins with " + quoted(kWaveformFileFirstLine));
    }
    return readFirstLine() && readHeader() && readRows();
  }
  const WaveformRecord& record() const { return record_; }
  const WaveformFileError& error() const { return error_; }

 private:
  // Keeps the error and gives false, which every step hands up.
  bool fail(int line, std::string reason) {
    error_ = {line, std::move(reason)};
    return false;
  }

  bool atEnd() const { return position_ >= text_.size(); }

  // The next line without its line end; checks that it is text and that it has its end.
  bool nextLine(std::string_view& line) {
    ++line_;
    const std::size_t end = text_.find('\n', position_);
    line = text_.substr(position_,
                        end == std::string_view::npos ? std::string_view::npos : end - position_);
    position_ = end == std::string_view::npos ? text_.size() : end + 1;
    if (const std::size_t bad = firstNonTextByte(line); bad != std::string_view::npos) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(line[bad]));
      return fail(line_, std::string("not a text file: byte ") + hex + " in column " +
                             std::to_string(bad + 1));
    }
    std::string_view content = line;
    if (end != std::string_view::npos && !content.empty() && content.back() == '\r') {
      content.remove_suffix(1);
    }
    if (const std::size_t cr = content.find('\r'); cr != std::string_view::npos) {
      if (end == std::string_view::npos && line_ == 1) {
        return fail(line_, "the lines end in CR alone; a waveform file's lines end in LF or CR LF");
      }
      return fail(line_, "a CR inside the line in column " + std::to_string(cr + 1) +
                             " (lines end in LF or CR LF)");
    }
    if (end == std::string_view::npos) {
      return fail(line_, "the line has no line end: the file is cut short");
    }
    line = content;
    return true;
  }

  // A header line, or the first line, as a spreadsheet may have saved it.
  std::string_view headerCell(std::string_view line) {
    if (line.starts_with('#') || line.starts_with("\"#")) return spreadsheetCell(line, cell_);
    return line;
  }

  bool readFirstLine() {
    std::string_view line;
    if (!nextLine(line)) return false;
    line = headerCell(line);
    if (line == kWaveformFileFirstLine) return true;
    constexpr std::string_view kStem = "# dq2270 waveform ";
    if (line.substr(0, kStem.size()) == kStem) {
      return fail(line_, "waveform file version " + quoted(line.substr(kStem.size())) +
                             " is not known to this program, which reads version 1");
    }
    return fail(line_, "not a dq2270 waveform file: the first line is " + quoted(line) + ", not " +
                           quoted(kWaveformFileFirstLine));
  }

  bool readHeader() {
    for (;;) {
      if (atEnd()) {
        return fail(line_, "no column line " + quoted(kWaveformColumnLine) + " after the header");
      }
      std::string_view line;
      if (!nextLine(line)) return false;
      if (trimmed(line) == kWaveformColumnLine) break;
      line = headerCell(line);
      if (line.empty() || line.front() != '#') {
        return fail(line_, "expected a header line beginning with '#' or the column line " +
                               quoted(kWaveformColumnLine) + ", not " + quoted(line));
      }
      if (!readHeaderLine(line.substr(1))) return false;
    }
    if (!haveVolts_) return fail(line_, "no '# volts_per_count:' line before the rows");
    if (!haveSeconds_) return fail(line_, "no '# seconds_per_point:' line before the rows");
    if (!haveGround_) return fail(line_, "no '# ground_reference:' line before the rows");
    return true;
  }

  // One header line after its '#': "name: value"; names it does not know are passed over.
  bool readHeaderLine(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    const std::string_view name = trimmed(line.substr(0, colon));
    const std::string_view value = trimmed(line.substr(colon + 1));
    constexpr std::string_view kUsed[] = {"volts_per_count",  "seconds_per_point",
                                          "ground_reference", "acquired",
                                          "acquisition",      "backend"};
    if (std::find(std::begin(kUsed), std::end(kUsed), name) != std::end(kUsed) &&
        value.size() > kLongestUsedLine) {
      return fail(line_, "the value of " + std::string(name) + " is longer than " +
                             std::to_string(kLongestUsedLine) + " bytes");
    }
    if (name == "volts_per_count") {
      const std::optional<float> volts = decimalNumber<float>(value);
      if (!volts) {
        return fail(line_, "volts_per_count must be a finite decimal number, not " + quoted(value));
      }
      if (const std::string problem = voltsPerCountProblem(*volts); !problem.empty()) {
        return fail(line_, problem);
      }
      if (!once(haveVolts_, name)) return false;
      record_.voltsPerCount = *volts;
    } else if (name == "seconds_per_point") {
      const std::optional<double> seconds = decimalNumber<double>(value);
      if (!seconds) {
        return fail(line_,
                    "seconds_per_point must be a finite decimal number, not " + quoted(value));
      }
      if (const std::string problem = secondsPerPointProblem(*seconds); !problem.empty()) {
        return fail(line_, problem);
      }
      if (!once(haveSeconds_, name)) return false;
      record_.secondsPerPoint = *seconds;
    } else if (name == "ground_reference") {
      std::optional<std::int16_t> level;
      if (value == "none") {
        level = -1;
      } else {
        level = signedInteger<std::int16_t>(value);
      }
      if (!level) {
        return fail(line_,
                    "ground_reference must be none or a level in counts (-32768 to 32767), not " +
                        quoted(value));
      }
      if (!once(haveGround_, name)) return false;
      record_.groundReference = *level;
    } else if (name == "acquired") {
      const std::optional<std::int64_t> time = parseUtcText(value);
      if (!time) {
        return fail(line_, "acquired must be a UTC time such as 2026-12-30T06:30:00.123Z, not " +
                               quoted(value));
      }
      if (!once(haveTime_, name)) return false;
      record_.origin.acquiredUtcMs = *time;
    } else if (name == "backend") {
      if (value.empty()) return fail(line_, "backend is empty");
      if (!once(haveBackend_, name)) return false;
      record_.origin.backend = std::string(value);
    } else if (name == "acquisition") {
      return readAcquisition(value) && once(haveKind_, name);
    }
    return true;
  }

  bool readAcquisition(std::string_view value) {
    constexpr std::string_view kAveraged = "averaged ";
    WaveformOrigin& origin = record_.origin;
    if (value == "ATC") {
      origin.kind = AcquisitionKind::atc;
      origin.averages = 0;
    } else if (value == "ground record") {
      origin.kind = AcquisitionKind::groundRecord;
      origin.averages = 0;
    } else if (value.starts_with(kAveraged)) {
      // The counts of averages the DQ2270 takes: 1, 2, 4, ... 64.
      const std::optional<int> n = signedInteger<int>(value.substr(kAveraged.size()));
      if (!n || *n < 1 || *n > 64 || (*n & (*n - 1)) != 0) {
        return fail(line_, "averaged N takes N 1, 2, 4, 8, 16, 32 or 64, not " +
                               quoted(value.substr(kAveraged.size())));
      }
      origin.kind = AcquisitionKind::averaged;
      origin.averages = static_cast<std::int16_t>(*n);
    } else {
      return fail(line_,
                  "acquisition must be ATC, averaged N or ground record, not " + quoted(value));
    }
    return true;
  }

  bool once(bool& seen, std::string_view name) {
    if (seen) return fail(line_, std::string(name) + " is given twice");
    seen = true;
    return true;
  }

  bool readRows() {
    int rows = 0;
    while (!atEnd()) {
      std::string_view line;
      if (!nextLine(line)) return false;
      if (rows == kWaveformPoints) {
        if (trimmed(line).empty()) continue;  // blank lines after the last row
        return fail(line_, "more than " + std::to_string(kWaveformPoints) + " rows");
      }
      if (!readRow(line, rows)) return false;
      ++rows;
    }
    if (rows < kWaveformPoints) {
      return fail(line_, "only " + std::to_string(rows) + " rows; a waveform has " +
                             std::to_string(kWaveformPoints));
    }
    return true;
  }

  bool readRow(std::string_view line, int index) {
    if (line.size() > kLongestUsedLine) {
      return fail(line_, "a row longer than " + std::to_string(kLongestUsedLine) + " bytes");
    }
    std::string_view fields[4];
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = line.find(',', start);
      const std::string_view field = line.substr(
          start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      if (count < 4) fields[count] = trimmed(field);
      ++count;
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    if (count != 4) {
      return fail(line_, "a row has 4 fields (" + std::string(kWaveformColumnLine) +
                             "), this one " + std::to_string(count) + ": " + quoted(line));
    }
    const std::optional<long> found = signedInteger<long>(fields[0]);
    if (!found) return fail(line_, "index is not a whole number: " + quoted(fields[0]));
    if (*found != index) {
      return fail(line_, "index " + std::to_string(*found) + " out of order: expected " +
                             std::to_string(index));
    }
    if (!decimalNumber<double>(fields[1])) {
      return fail(line_, "time_s is not a finite decimal number: " + quoted(fields[1]));
    }
    if (!decimalNumber<double>(fields[2])) {
      return fail(line_, "volts is not a finite decimal number: " + quoted(fields[2]));
    }
    const std::optional<long long> counts = signedInteger<long long>(fields[3]);
    if (!counts) {
      const std::string_view digits = fields[3].starts_with('-') || fields[3].starts_with('+')
                                          ? fields[3].substr(1)
                                          : fields[3];
      if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
        return fail(line_, "counts " + quoted(fields[3]) + " beyond 16 bits (-32768 to 32767)");
      }
      const std::optional<double> number = decimalNumber<double>(fields[3]);
      if (!number) return fail(line_, "counts is not a number: " + quoted(fields[3]));
      if (*number != std::trunc(*number)) {
        return fail(line_, "counts must be a whole number, not " + quoted(fields[3]));
      }
      return fail(line_,
                  "counts must be written as a whole number, without a point or an "
                  "exponent, not " +
                      quoted(fields[3]));
    }
    if (*counts < -32768 || *counts > 32767) {
      return fail(line_, "counts " + std::to_string(*counts) + " beyond 16 bits (-32768 to 32767)");
    }
    record_.samples[static_cast<std::size_t>(index)] = static_cast<std::int16_t>(*counts);
    return true;
  }

  std::string_view text_;
  std::size_t position_ = 0;
  int line_ = 0;
  WaveformRecord record_;
  WaveformFileError error_;
  bool haveVolts_ = false;
  bool haveSeconds_ = false;
  bool haveGround_ = false;
  bool haveTime_ = false;
  bool haveKind_ = false;
  bool haveBackend_ = false;
  std::string cell_;  // a header line taken out of a spreadsheet's quotes
};

}  // namespace

WaveformFileParse parseWaveformFile(std::string_view text) {
  WaveformFileParse result;
  Reader reader(text);
  if (reader.read()) {
    result.record = reader.record();
  } else {
    result.error = reader.error();
  }
  return result;
}

namespace {

// Reads the descriptor to its end and the text as a waveform file; name in the messages.
WaveformFileRead readWaveformText(int fd, const std::string& name) {
  WaveformFileRead result;
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      result.errorText = name + ": " + std::strerror(errno);
      result.exitStatus = 1;
      return result;
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
    if (text.size() > kReadLimit) {
      const auto lines = std::count(text.begin(), text.end(), '\n');
      result.errorText = name + ":" + std::to_string(lines + 1) +
                         ": the file goes on beyond 64 MB; a waveform file is about 30 kB";
      result.exitStatus = 2;
      return result;
    }
  }
  WaveformFileParse parse = parseWaveformFile(text);
  if (!parse.record) {
    result.errorText = name + ":" + std::to_string(parse.error.line) + ": " + parse.error.reason;
    result.exitStatus = 2;
    return result;
  }
  result.record = std::move(parse.record);
  return result;
}

}  // namespace

WaveformFileRead readWaveformFile(const std::string& hostPath) {
  WaveformFileRead result;
  auto cannot = [&](int errnoValue) {
    result.errorText = hostPath + ": " + std::strerror(errnoValue);
    result.exitStatus = 1;
    return result;
  };
  // Non-blocking, so that a FIFO cannot hang the program before it is refused.
  FileDescriptor file(::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.isOpen()) return cannot(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return cannot(errno);
  if (S_ISDIR(info.st_mode)) return cannot(EISDIR);
  if (!S_ISREG(info.st_mode)) {
    result.errorText = hostPath + ": not a plain file";
    result.exitStatus = 1;
    return result;
  }
  return readWaveformText(file.get(), hostPath);
}

WaveformFileRead readWaveformStandardInput() {
  return readWaveformText(STDIN_FILENO, "standard input");
}

}  // namespace dq
