#include "app/history_keeping.h"

#include "storage/waveform_save.h"
#include "storage/waveform_writer.h"

namespace dq {

HistoryKeeping historyKeeping(const CommandLine& options) {
  HistoryKeeping keeping;
  // A replayed session's records were kept when they were first acquired.
  keeping.enabled = !options.gpib.starts_with("replay:");
  keeping.history = userWaveformHistory(options.historyDepth);
  return keeping;
}

void keepRecordsInHistory(Program& program, HistoryKeeping& keeping) {
  if (!keeping.enabled || keeping.history.depth <= 0) {
    program.recordRead = nullptr;
    return;
  }
  program.recordRead = [&keeping](const Program& reading) {
    // A record without scale factors (a ground record before any acquisition) would be a
    // file that no reader takes back.
    const ProgramState& state = reading.state;
    if (!(state.verticalScale > 0) || !(state.horizontalScale > 0)) return;
    const std::string text = formatWaveformFile(waveformInMemory(reading), versionLine());
    const HistoryKeep keep = keepInHistory(keeping.history, text);
    if (!keep.failed() || keeping.failureTold) return;
    keeping.failureTold = true;
    if (keeping.tell) keeping.tell(keep);
  };
}

std::string historyFailureNotice(const HistoryKeep& keep) {
  return "History not kept: " + historyFailureCause(keep);
}

std::string historyFailureLine(const WaveformHistory& history, const HistoryKeep& keep) {
  if (keep.noHome) return "dq2270: history not kept: " + historyFailureCause(keep);
  return "dq2270: history not kept in " + history.directory.string() + ": " +
         historyFailureCause(keep);
}

}  // namespace dq
