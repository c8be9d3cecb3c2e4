// The trace reader on any text: it gives runs of calls whose lines lie within the text, or
// a reason and a line of the text; never anything else. Every call it gives, written again
// as the trace writes it, reads back to the same call, and a read shows no more bytes than
// it asked for.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "gpib/trace_reader.h"

using dq::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  const dq::TraceRead read = dq::readTrace(text);
  if (read.errorLine != 0) {
    check(!read.reason.empty(), "an error without a reason");
    check(read.errorLine >= 1 && static_cast<std::size_t>(read.errorLine) <= lines,
          "an error on a line the text does not have");
    return 0;
  }
  for (const dq::TraceRun& run : read.runs) {
    check(run.firstLine >= 1 && run.firstLine <= run.lastLine &&
              static_cast<std::size_t>(run.lastLine) <= lines,
          "a run outside the text");
    int before = run.firstLine - 1;
    for (const dq::RecordedCall& recorded : run.calls) {
      check(recorded.line > before && recorded.line <= run.lastLine, "a call out of order");
      before = recorded.line;
      const auto name = recorded.call.name;
      if (name == dq::TraceCallName::ibrd || name == dq::TraceCallName::ibrdi) {
        check(recorded.call.number >= 0 &&
                  recorded.bytes.size() <= static_cast<std::uint64_t>(recorded.call.number),
              "a read that shows more bytes than it asked for");
      }
      const std::string again = dq::traceLine(recorded, "2026-12-30 07:37:42.920", 0.0) + "\n";
      const dq::TraceRead reread = dq::readTrace(again);
      check(reread.errorLine == 0 && reread.runs.size() == 1 && reread.runs[0].calls.size() == 1,
            "a call written again that does not read back");
      const dq::RecordedCall& back = reread.runs[0].calls[0];
      check(back.call == recorded.call && back.bytes == recorded.bytes && back.ud == recorded.ud &&
                back.statusByte == recorded.statusByte &&
                back.status.ibsta == recorded.status.ibsta &&
                back.status.iberr == recorded.status.iberr &&
                back.status.ibcnt == recorded.status.ibcnt && back.cause == recorded.cause,
            "a call written again that reads back otherwise");
    }
  }
  return 0;
}
