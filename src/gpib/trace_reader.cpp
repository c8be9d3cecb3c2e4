/*
 * Parses the text of a trace into runs of recorded calls, stopping at the first line it cannot
 * read. readTrace splits the text into lines, sorts headers and notes from calls, and gives each
 * call line to readCallLine, which moves one LineCursor over it from left to right. Each step of
 * the cursor returns nothing on success or a LineError, and the first error is passed straight up,
 * where readTrace adds the line number. The steps must follow the order in which traceLine writes
 * its parts.
 */
#include "gpib/trace_reader.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "platform/text/whole_field.h"

namespace dq {
namespace {

// A failure to read a line: why.
struct LineError {
  std::string reason;
};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Gives -1 for anything that is not a hexadecimal digit. Lower case is taken too, though the trace
// is written in upper case.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads one line from left to right; each step either takes what it expects or gives the
// reason it could not.
class LineCursor {
 public:
  // Keeps a view, not a copy: the text of the line must outlive the cursor.
  explicit LineCursor(std::string_view line) : line_(line) {}

  // No step moves pos_ past the end of the line. The substr(pos_) calls rely on this, as substr
  // throws for a start beyond the size.
  bool atEnd() const { return pos_ == line_.size(); }
  bool startsWith(std::string_view text) const { return line_.substr(pos_).starts_with(text); }

  // On a mismatch the position stays where it was; `what` only words the error.
  std::optional<LineError> take(std::string_view text, std::string_view what) {
    if (!startsWith(text)) return expected(what);
    pos_ += text.size();
    return std::nullopt;
  }

  // Digits in a pattern such as "dddd-dd-dd": 'd' a digit, anything else itself.
  std::optional<LineError> shape(std::string_view pattern, std::string_view what) {
    // Checked before the loop, which then indexes the line without further tests.
    if (line_.size() - pos_ < pattern.size()) return expected(what);
    for (std::size_t k = 0; k < pattern.size(); ++k) {
      const char c = line_[pos_ + k];
      if (pattern[k] == 'd' ? !isDigit(c) : c != pattern[k]) return expected(what);
    }
    pos_ += pattern.size();
    return std::nullopt;
  }

  // A decimal whole number within [low, high]: a "-" or none, then the digits up to the
  // first byte that is not one.
  std::optional<LineError> number(std::int64_t& value, std::int64_t low, std::int64_t high,
                                  std::string_view what) {
    const std::string_view rest = line_.substr(pos_);
    const std::size_t sign = rest.starts_with('-') ? 1 : 0;
    const auto digitsEnd = std::find_if_not(rest.begin() + sign, rest.end(), isDigit);
    const auto length = static_cast<std::size_t>(digitsEnd - rest.begin());
    // No digit followed, either nothing at all or a lone "-". For "-12)" sign is 1 and length is
    // 3, so "-12" goes on to be parsed.
    if (length == sign) return expected(what);
    const std::optional<std::int64_t> read = parseWholeField<std::int64_t>(rest.substr(0, length));
    // The text is known to be digits here, so a failed parse is reported as out of range, like a
    // value beyond the limits. `value` is written only on success.
    if (!read || *read < low || *read > high) {
      return LineError{std::string(what) + " out of range"};
    }
    value = *read;
    pos_ += length;
    return std::nullopt;
  }

  // Text in double quotes, its escapes undone.
  std::optional<LineError> quoted(std::string& text) {
    if (auto e = take("\"", "a text in double quotes")) return e;
    text.clear();
    for (;;) {
      if (atEnd()) return LineError{"a text without its closing double quote"};
      const char c = line_[pos_++];
      if (c == '"') return std::nullopt;
      if (c != '\\') {
        text += c;
        continue;
      }
      // A backslash as the last byte has no escape letter to read, so the text cannot have been
      // closed.
      if (atEnd()) return LineError{"a text without its closing double quote"};
      const char e = line_[pos_++];
      switch (e) {
        case '"':
        case '\\':
          text += e;
          break;
        case 'r':
          text += '\r';
          break;
        case 'n':
          text += '\n';
          break;
        case 't':
          text += '\t';
          break;
        case 'x': {
          // pos_ stands just after the "x". Both digits are tested against the end of the line
          // before they are read; "0D" gives 0 * 16 + 13 = 13, a carriage return.
          const int high = pos_ < line_.size() ? hexValue(line_[pos_]) : -1;
          const int low = pos_ + 1 < line_.size() ? hexValue(line_[pos_ + 1]) : -1;
          if (high < 0 || low < 0) return LineError{"\\x without two hexadecimal digits"};
          text += static_cast<char>(high * 16 + low);
          pos_ += 2;
          break;
        }
        default:
          return LineError{std::string("an unknown escape \\") + e + " in a text"};
      }
    }
  }

  // Data: quoted text, or bytes in hexadecimal between "<" and ">".
  std::optional<LineError> data(std::string& bytes) {
    if (startsWith("\"")) return quoted(bytes);
    if (auto e = take("<", "data: a text in double quotes or bytes in <...>")) return e;
    bytes.clear();
    // "<>" is accepted as no bytes, although traceData writes empty data as "".
    if (startsWith(">")) {
      ++pos_;
      return std::nullopt;
    }
    // Each turn takes one byte and then either ">" or a blank. "<41 0D>" gives two bytes; "<41 >"
    // fails, because a blank must be followed by another byte.
    for (;;) {
      const int high = pos_ < line_.size() ? hexValue(line_[pos_]) : -1;
      const int low = pos_ + 1 < line_.size() ? hexValue(line_[pos_ + 1]) : -1;
      if (high < 0 || low < 0)
        return LineError{"bytes in <...> that are not two hexadecimal digits each"};
      bytes += static_cast<char>(high * 16 + low);
      pos_ += 2;
      if (startsWith(">")) {
        ++pos_;
        return std::nullopt;
      }
      if (auto e = take(" ", "a blank or > after a byte in <...>")) return e;
    }
  }

  // `count` hexadecimal digits.
  std::optional<LineError> hexDigits(int count, unsigned& value, std::string_view what) {
    // Digits are consumed as they are read, so a failure leaves the cursor part of the way
    // through; the caller gives up the line then.
    value = 0;
    for (int k = 0; k < count; ++k) {
      const int digit = pos_ < line_.size() ? hexValue(line_[pos_]) : -1;
      if (digit < 0) return expected(what);
      value = value * 16 + static_cast<unsigned>(digit);
      ++pos_;
    }
    return std::nullopt;
  }

  // A call's name: the letters up to "(".
  std::string_view name() {
    // May return an empty view, which the caller reports as a missing call rather than an unknown
    // one.
    const std::size_t start = pos_;
    while (pos_ < line_.size() && line_[pos_] >= 'a' && line_[pos_] <= 'z') ++pos_;
    return line_.substr(start, pos_ - start);
  }

 private:
  LineError expected(std::string_view what) const {
    return LineError{"expected " + std::string(what)};
  }

  std::string_view line_;
  std::size_t pos_ = 0;
};

// Kept as 64-bit values so that a number is compared with its limits before it is narrowed to int
// or to a 16-bit word.
constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
constexpr std::int64_t kWordMin = std::numeric_limits<std::int16_t>::min();
constexpr std::int64_t kWordMax = std::numeric_limits<std::int16_t>::max();

std::optional<TraceCallName> callNamed(std::string_view name) {
  // Compares with the spellings the writer uses. A new enumerator must be added to this list too,
  // or its lines are refused as unknown calls.
  for (TraceCallName n :
       {TraceCallName::ibfind, TraceCallName::ibpad, TraceCallName::ibsad, TraceCallName::ibclr,
        TraceCallName::ibwrt, TraceCallName::ibrd, TraceCallName::ibrdi, TraceCallName::ibrsp}) {
    if (traceCallName(n) == name) return n;
  }
  return std::nullopt;
}

// How many bytes the trace shows for a read that asked for `asked`: ibcnt of them, none
// when a system error put an error number there.
std::size_t shownBytes(const StatusWords& status, std::int64_t asked) {
  if ((status.ibsta & ibsta::ERR) != 0 && status.iberr == iberr::EDVR) return 0;
  // A read of 30 with ibcnt=40 gives 30, and a negative ibcnt gives 0. `asked` must not be
  // negative, as clamp needs its low limit not above its high one; readCallLine ensures that.
  return static_cast<std::size_t>(std::clamp<std::int64_t>(status.ibcnt, 0, asked));
}

// Fills a fresh record: fields that the line does not carry, such as the descriptor result of an
// ibwrt, keep their defaults. After an error the record is only partly filled and must not be
// used.
std::optional<LineError> readCallLine(std::string_view line, RecordedCall& recorded) {
  LineCursor at(line);
  // Only the pattern of digits is checked, not whether the date exists, and the stamp is not kept.
  // The blank at the end of the pattern brings the cursor to the call's name.
  if (auto e = at.shape("dddd-dd-dd dd:dd:dd.ddd ", "the date and time of a call")) return e;
  const std::string_view name = at.name();
  const std::optional<TraceCallName> known = callNamed(name);
  if (!known) {
    return LineError{name.empty() ? "expected a driver call"
                                  : "an unknown driver call \"" + std::string(name) + "\""};
  }
  TraceCall& call = recorded.call;
  call.name = *known;
  if (auto e = at.take("(", "( after the call's name")) return e;
  // Scratch for the numbers that are narrowed or dropped; each cast below follows a range check
  // that makes it lossless.
  std::int64_t value = 0;
  if (call.name == TraceCallName::ibfind) {
    if (auto e = at.quoted(call.data)) return e;
  } else {
    if (auto e = at.take("ud=", "ud=N")) return e;
    if (auto e = at.number(value, kIntMin, kIntMax, "the descriptor")) return e;
    call.ud = static_cast<int>(value);
    switch (call.name) {
      case TraceCallName::ibpad:
      case TraceCallName::ibsad:
        if (auto e = at.take(", ", ", and the address")) return e;
        if (auto e = at.number(call.number, kIntMin, kIntMax, "the address")) return e;
        break;
      case TraceCallName::ibrd:
      case TraceCallName::ibrdi:
        if (auto e = at.take(", ", ", and the size of the read")) return e;
        // The lower limit of 0 is what shownBytes relies on for its clamp.
        if (auto e = at.number(call.number, 0, std::numeric_limits<std::int64_t>::max(),
                               "the size of the read"))
          return e;
        break;
      case TraceCallName::ibwrt:
        if (auto e = at.take(", ", ", and the data written")) return e;
        if (auto e = at.data(call.data)) return e;
        break;
      default:
        break;
    }
  }
  if (auto e = at.take(")", ") after the call's arguments")) return e;
  // The same name now decides which result must follow the arrow; calls without a result go
  // straight on to the status words.
  switch (call.name) {
    case TraceCallName::ibfind:
      if (auto e = at.take(" -> ud=", "-> ud=N")) return e;
      if (auto e = at.number(value, kIntMin, kIntMax, "the descriptor")) return e;
      recorded.ud = static_cast<int>(value);
      break;
    case TraceCallName::ibrd:
    case TraceCallName::ibrdi:
      if (auto e = at.take(" -> ", "-> and the data read")) return e;
      if (auto e = at.data(recorded.bytes)) return e;
      break;
    case TraceCallName::ibrsp:
      if (auto e = at.take(" -> spr=", "-> spr=N")) return e;
      if (auto e = at.number(value, kWordMin, kWordMax, "the status byte")) return e;
      recorded.statusByte = static_cast<std::int16_t>(value);
      break;
    default:
      break;
  }
  if (auto e = at.take(" ibsta=0x", "ibsta=0xHHHH")) return e;
  unsigned ibstaValue = 0;
  // Exactly four digits, so the value is at most 0xFFFF and fits the 16-bit word.
  if (auto e = at.hexDigits(4, ibstaValue, "ibsta=0xHHHH, four hexadecimal digits")) return e;
  recorded.status.ibsta = static_cast<std::uint16_t>(ibstaValue);
  if (auto e = at.take(" iberr=", "iberr=N")) return e;
  if (auto e = at.number(value, kWordMin, kWordMax, "iberr")) return e;
  recorded.status.iberr = static_cast<std::int16_t>(value);
  if (auto e = at.take(" ibcnt=", "ibcnt=N")) return e;
  if (auto e = at.number(value, kWordMin, kWordMax, "ibcnt")) return e;
  recorded.status.ibcnt = static_cast<std::int16_t>(value);
  if (auto e = at.take(" (", "(D ms), the call's duration")) return e;
  // The duration is checked and dropped. For "12.3" this takes 12 and stops at the point, and the
  // digits after it are read as a second whole number; a duration without a fraction also passes.
  if (auto e = at.number(value, 0, std::numeric_limits<std::int64_t>::max(), "the duration"))
    return e;
  if (at.startsWith(".")) {
    (void)at.take(".", "");
    if (auto e = at.number(value, 0, std::numeric_limits<std::int64_t>::max(), "the duration"))
      return e;
  }
  if (auto e = at.take(" ms)", "ms) after the duration")) return e;
  if (!at.atEnd()) {
    if (auto e = at.take(" cause=", "the end of the line or cause=\"...\"")) return e;
    if (auto e = at.quoted(recorded.cause)) return e;
    if (!at.atEnd()) return LineError{"expected the end of the line after the cause"};
  }
  if (call.name == TraceCallName::ibrd || call.name == TraceCallName::ibrdi) {
    // The bytes and the status words of a read must agree, because a replay gives both to the
    // program. With ibcnt=5, a read of 30 that shows four bytes is refused.
    if (recorded.bytes.size() != shownBytes(recorded.status, call.number)) {
      return LineError{"the read shows " + std::to_string(recorded.bytes.size()) +
                       " bytes but its status words give " +
                       std::to_string(shownBytes(recorded.status, call.number))};
    }
  }
  return std::nullopt;
}

}  // namespace

// On an error the runs read so far stay in the result, so a caller must look at errorLine before
// it uses them.
TraceRead readTrace(std::string_view text) {
  TraceRead read;
  // Points into read.runs, where a push_back may move the elements; it is therefore set again
  // after each one.
  TraceRun* run = nullptr;
  int number = 0;
  std::size_t start = 0;
  // A final newline adds no empty line. Without one, end is the size of the text and start goes
  // one past it, which ends the loop.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);  // a trace that went through a CR LF tool
    for (char c : line) {
      const auto code = static_cast<unsigned char>(c);
      // Comes after the CR at the end is removed, so a CR elsewhere or a TAB is refused; the
      // writer shows such bytes as escapes or in hexadecimal.
      if (code < 32 || code >= 127) {
        read.errorLine = number;
        read.reason = "a byte that is not printable ASCII";
        return read;
      }
    }
    // Blank lines count in the numbering but do not move a run's lastLine.
    if (line.empty()) continue;
    // Must come before the test for notes, since a header starts with "#" as well and would be
    // skipped. A header with no calls after it still makes a run.
    if (isTraceRunHeader(line)) {
      read.runs.push_back(TraceRun{number, number, {}});
      run = &read.runs.back();
      continue;
    }
    if (line.starts_with("#")) {  // a note
      // A note ahead of the first run belongs to none and is dropped.
      if (run != nullptr) run->lastLine = number;
      continue;
    }
    RecordedCall recorded;
    recorded.line = number;
    if (std::optional<LineError> error = readCallLine(line, recorded)) {
      read.errorLine = number;
      read.reason = std::move(error->reason);
      return read;
    }
    if (run == nullptr) {
      read.runs.push_back(TraceRun{number, number, {}});
      run = &read.runs.back();
    }
    // A replay names this line when the program asks for more calls than the run holds.
    run->lastLine = number;
    run->calls.push_back(std::move(recorded));
  }
  return read;
}

}  // namespace dq
