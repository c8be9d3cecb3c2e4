#include "storage/waveform_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/files/file_system.h"
#include "platform/text/utf8.h"
#include "storage/utc_text.h"

namespace dq {
namespace {

// A waveform file is about 30 kB; anything far larger is not one, and is not read whole.
constexpr std::size_t kReadLimit = 1 << 20;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string shown(text.substr(0, kShown));
  if (text.size() > kShown) shown += "...";
  return "'" + shown + "'";
}

// A whole field as a number of the type; nothing when it is not one or is out of range.
template <typename Number>
std::optional<Number> wholeNumber(std::string_view text) {
  Number value{};
  const char* end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, value);
  if (result.ec != std::errc{} || result.ptr != end || text.empty()) return std::nullopt;
  return value;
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
    if (end == std::string_view::npos) {
      return fail(line_, "the line has no line end: the file is cut short");
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
  }

  bool readFirstLine() {
    std::string_view line;
    if (!nextLine(line)) return false;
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
    if (name == "volts_per_count") {
      const std::optional<float> volts = wholeNumber<float>(value);
      if (!volts || !(*volts > 0) || !std::isfinite(*volts)) {
        return fail(line_, "volts_per_count must be a positive number, not " + quoted(value));
      }
      if (!once(haveVolts_, name)) return false;
      record_.voltsPerCount = *volts;
    } else if (name == "seconds_per_point") {
      const std::optional<double> seconds = wholeNumber<double>(value);
      if (!seconds || !(*seconds > 0) || !std::isfinite(*seconds)) {
        return fail(line_, "seconds_per_point must be a positive number, not " + quoted(value));
      }
      if (!once(haveSeconds_, name)) return false;
      record_.secondsPerPoint = *seconds;
    } else if (name == "ground_reference") {
      std::optional<std::int16_t> level;
      if (value == "none") {
        level = -1;
      } else {
        level = wholeNumber<std::int16_t>(value);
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
        return fail(line_, "acquired must be a UTC time such as 2026-12-30T06:30:00Z, not " +
                               quoted(value));
      }
      record_.origin.acquiredUtc = *time;
    } else if (name == "acquisition") {
      return readAcquisition(value);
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
    } else if (value.substr(0, kAveraged.size()) == kAveraged &&
               wholeNumber<std::int16_t>(value.substr(kAveraged.size())).value_or(0) > 0) {
      origin.kind = AcquisitionKind::averaged;
      origin.averages = *wholeNumber<std::int16_t>(value.substr(kAveraged.size()));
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
    const std::optional<long> found = wholeNumber<long>(fields[0]);
    if (!found) return fail(line_, "index is not a whole number: " + quoted(fields[0]));
    if (*found != index) {
      return fail(line_, "index " + std::to_string(*found) + " out of order: expected " +
                             std::to_string(index));
    }
    if (!wholeNumber<double>(fields[1])) {
      return fail(line_, "time_s is not a number: " + quoted(fields[1]));
    }
    if (!wholeNumber<double>(fields[2]))
      return fail(line_, "volts is not a number: " + quoted(fields[2]));
    const std::optional<long long> counts = wholeNumber<long long>(fields[3]);
    if (!counts) {
      const std::optional<double> number = wholeNumber<double>(fields[3]);
      if (!number) return fail(line_, "counts is not a number: " + quoted(fields[3]));
      if (*number != std::trunc(*number)) {
        return fail(line_, "counts must be a whole number, not " + quoted(fields[3]));
      }
      return fail(line_, "counts " + quoted(fields[3]) + " beyond 16 bits (-32768 to 32767)");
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
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return cannot(errno);
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
    if (text.size() > kReadLimit) {
      result.errorText = hostPath + ": larger than 1 MB, not a waveform file";
      result.exitStatus = 2;
      return result;
    }
  }
  WaveformFileParse parse = parseWaveformFile(text);
  if (!parse.record) {
    result.errorText =
        hostPath + ":" + std::to_string(parse.error.line) + ": " + parse.error.reason;
    result.exitStatus = 2;
    return result;
  }
  result.record = std::move(parse.record);
  return result;
}

}  // namespace dq
