/*
 * Builds the text of a trace from driver calls and their results. traceLine puts a whole line
 * together around traceCallText, and both hand written or read bytes to traceData, which chooses
 * hexadecimal or passes plain text on to traceQuoted. The functions keep no state and only return
 * strings, so they can be called in any order. The reader takes these pieces back in the same
 * order and wording, so a change to the text here needs the matching change in readCallLine.
 */
#include "gpib/trace_format.h"

#include <cstdio>

namespace dq {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";
constexpr std::string_view kHeaderStart = "# dq2270 ";
constexpr std::string_view kHeaderMiddle = " trace of a run started ";

bool isTextByte(char c) {
  const auto code = static_cast<unsigned char>(c);
  return (code >= 32 && code < 127) || c == '\r' || c == '\n' || c == '\t';
}

// Characters that a POSIX shell takes as they are in a word.
bool isPlainArgument(std::string_view argument) {
  // Left bare, an empty argument would vanish from the header line; quoted, it shows as "".
  if (argument.empty()) return false;
  for (char c : argument) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("_-./:=,+@%").find(c) != std::string_view::npos;
    if (!plain) return false;
  }
  return true;
}

}  // namespace

std::string_view traceCallName(TraceCallName name) {
  switch (name) {
    case TraceCallName::ibfind:
      return "ibfind";
    case TraceCallName::ibpad:
      return "ibpad";
    case TraceCallName::ibsad:
      return "ibsad";
    case TraceCallName::ibclr:
      return "ibclr";
    case TraceCallName::ibwrt:
      return "ibwrt";
    case TraceCallName::ibrd:
      return "ibrd";
    case TraceCallName::ibrdi:
      return "ibrdi";
    case TraceCallName::ibrsp:
      return "ibrsp";
  }
  // Reached only by a value outside the enumeration, as each enumerator returns above.
  return "?";
}

std::string traceCallText(const TraceCall& call) {
  std::string text(traceCallName(call.name));
  if (call.name == TraceCallName::ibfind) return text + "(" + traceQuoted(call.data) + ")";
  text += "(ud=" + std::to_string(call.ud);
  switch (call.name) {
    case TraceCallName::ibpad:
    case TraceCallName::ibsad:
    case TraceCallName::ibrd:
    case TraceCallName::ibrdi:
      text += ", " + std::to_string(call.number);
      break;
    case TraceCallName::ibwrt:
      text += ", " + traceData(call.data);
      break;
    default:
      break;
  }
  return text + ")";
}

std::string traceLine(const RecordedCall& recorded, std::string_view stamp, double milliseconds) {
  std::string line = std::string(stamp) + " " + traceCallText(recorded.call);
  switch (recorded.call.name) {
    case TraceCallName::ibfind:
      line += " -> ud=" + std::to_string(recorded.ud);
      break;
    case TraceCallName::ibrd:
    case TraceCallName::ibrdi:
      line += " -> " + traceData(recorded.bytes);
      break;
    case TraceCallName::ibrsp:
      line += " -> spr=" + std::to_string(recorded.statusByte);
      break;
    default:
      break;
  }
  // With 16-bit status words the fixed text and the numbers take at most 45 characters, which
  // leaves 50 for the duration; snprintf cuts a longer one instead of overrunning.
  char words[96];
  std::snprintf(words, sizeof words, " ibsta=0x%04X iberr=%d ibcnt=%d (%.1f ms)",
                recorded.status.ibsta, recorded.status.iberr, recorded.status.ibcnt, milliseconds);
  line += words;
  if (!recorded.cause.empty()) line += " cause=" + traceQuoted(recorded.cause);
  return line;
}

std::string traceData(std::string_view bytes) {
  // One byte that is not text turns the whole data to hexadecimal: "A" and a zero byte give <41
  // 00>. Empty data never enters the loop and comes out as "".
  for (char c : bytes) {
    if (!isTextByte(c)) {
      std::string text = "<";
      for (std::size_t k = 0; k < bytes.size(); ++k) {
        // Unsigned first, since a negative char would index before kDigits; 0x0D gives the digits
        // 0 and 13, so "0D".
        const auto code = static_cast<unsigned char>(bytes[k]);
        if (k > 0) text += ' ';
        text += kDigits[code >> 4];
        text += kDigits[code & 0x0F];
      }
      return text + ">";
    }
  }
  return traceQuoted(bytes);
}

std::string traceQuoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c == '"' || c == '\\') {
      // The backslash is escaped as well as the quote, so that the reader can tell a written
      // backslash from the start of an escape.
      quoted += '\\';
      quoted += c;
    } else if (code < 32 || code >= 127) {
      quoted += "\\x";
      quoted += kDigits[code >> 4];
      quoted += kDigits[code & 0x0F];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string traceRunHeader(std::string_view version, std::string_view startTime,
                           const std::vector<std::string>& arguments) {
  std::string line = std::string(kHeaderStart) + std::string(version) + std::string(kHeaderMiddle) +
                     std::string(startTime) + ":";
  for (const std::string& argument : arguments) {
    line += ' ';
    line += isPlainArgument(argument) ? argument : traceQuoted(argument);
  }
  return line;
}

// Only the two fixed parts are looked for; the version, the time and the arguments are not
// checked.
bool isTraceRunHeader(std::string_view line) {
  return line.starts_with(kHeaderStart) && line.find(kHeaderMiddle) != std::string_view::npos;
}

}  // namespace dq
