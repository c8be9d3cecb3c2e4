#pragma once
// The text of a driver trace (docs/trace.md), the one form that the --trace wrapper writes
// and the trace reader reads back: a driver call with its arguments, the data written or read
// (quoted text or hexadecimal bytes), quoted words (a cause, a command-line argument) and
// the line that starts each run of the program.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gpib/driver.h"

namespace dq {

enum class TraceCallName { ibfind, ibpad, ibsad, ibclr, ibwrt, ibrd, ibrdi, ibrsp };

// A driver call as the program makes it: its name and its arguments, without what it gave.
struct TraceCall {
  TraceCallName name = TraceCallName::ibclr;
  int ud = 0;               // the device descriptor (not for ibfind)
  std::int64_t number = 0;  // the address of ibpad and ibsad, ibrd's size, ibrdi's count
  std::string data;         // ibfind's device name, ibwrt's bytes
  bool operator==(const TraceCall&) const = default;
};

// A call with what it gave: one call line of the trace.
struct RecordedCall {
  TraceCall call;
  std::string bytes;            // what ibrd or ibrdi read, in arrival order
  int ud = 0;                   // what ibfind gave
  std::int16_t statusByte = 0;  // ibrsp's status byte variable after the poll
  StatusWords status;
  std::string cause;  // the backend's words for a failure, empty where it had none
  int line = 0;       // its line in the trace, from 1 (when read back)
};

std::string_view traceCallName(TraceCallName name);

// The call line without its end: "STAMP CALL[ -> RESULT] ibsta=0xHHHH iberr=N ibcnt=N
// (D ms)[ cause=\"...\"]", stamp the local date and time "YYYY-MM-DD HH:MM:SS.mmm".
std::string traceLine(const RecordedCall& recorded, std::string_view stamp, double milliseconds);

// The call as its trace line shows it: "ibwrt(ud=1, \"VS1?\")", "ibrd(ud=1, 30)".
std::string traceCallText(const TraceCall& call);

// Bytes as the trace shows data: quoted text when each byte is printable ASCII, CR, LF or
// TAB, else "<" two upper-case hexadecimal digits a byte, separated by blanks, ">".
std::string traceData(std::string_view bytes);

// Words in double quotes with \" \\ \r \n \t, and \xHH for any other byte that is not
// printable ASCII (a cause or an argument; data in this form never needs it).
std::string traceQuoted(std::string_view text);

// The first line of a run: "# dq2270 VERSION trace of a run started TIME: ARGUMENTS", each
// argument as it is when it holds only characters a shell takes as they are, else quoted.
std::string traceRunHeader(std::string_view version, std::string_view startTime,
                           const std::vector<std::string>& arguments);
bool isTraceRunHeader(std::string_view line);

}  // namespace dq
