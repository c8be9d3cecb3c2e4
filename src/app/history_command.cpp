/*
 * Reads each kept file in turn and gathers the lines in one string, which is printed once at the
 * end. Wrong arguments or a missing home directory end the command before any file is read. A file
 * that gives no record is reported and skipped.
 */
#include "app/history_command.h"

#include <algorithm>
#include <iostream>
#include <string>

#include "app/command_arguments.h"
#include "app/command_session.h"
#include "app/standard_output.h"
#include "storage/waveform_history.h"
#include "storage/waveform_reader.h"

namespace dq {

int runHistory(const CommandLine& options) {
  const CommandArguments arguments = readCommandArguments(options.command, {});
  if (arguments.help) return printCommandUsage(options, "history").exitStatus;
  if (!arguments.error.empty()) return refuseArguments("history", arguments.error).exitStatus;
  if (!arguments.words.empty()) {
    return refuseArguments("history", "unexpected argument '" + arguments.words[0] + "'")
        .exitStatus;
  }
  const WaveformHistory history = userWaveformHistory(options.historyDepth);
  if (history.directory.empty()) {
    std::cerr << "dq2270: history: no home directory\n";
    return 1;
  }
  int status = 0;
  std::string text;
  for (const HistoryEntry& entry : historyEntries(history.directory)) {
    const WaveformFileRead read = readWaveformFile(entry.path.string());
    if (!read.record) {
      std::cerr << "dq2270: " << read.errorText << "\n";
      // The highest status wins, so a 2 from one file is not lowered by a later 1.
      status = std::max(status, read.exitStatus);
      continue;
    }
    text += entry.path.string() + "  " + recordOriginText(read.record->origin) + "\n";
  }
  // Failed output returns 1 even when a file had already set the status to 2.
  if (!printStandardOutput(options, text)) return 1;
  return status;
}

}  // namespace dq
