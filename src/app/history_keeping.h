#pragma once
// Keeping every record that a block read completes in the history of acquisitions, as the
// command line asks (--history N; no history for a replayed run), and telling a failure
// to keep one once per run, without ever failing the acquisition.
#include <functional>
#include <string>

#include "app/command_line.h"
#include "program/program_state.h"
#include "storage/waveform_history.h"

namespace dq {

struct HistoryKeeping {
  WaveformHistory history;
  bool enabled = false;
  bool failureTold = false;
  // Tells the operator of the first failure.
  std::function<void(const HistoryKeep& keep)> tell;
};

// The history the options ask for: the user's folder at the --history depth, none for a
// run whose backend replays a recorded session.
HistoryKeeping historyKeeping(const CommandLine& options);

// From now on every record read into the program's memory is also kept in the history.
void keepRecordsInHistory(Program& program, HistoryKeeping& keeping);

// The interactive program's notice of a failure: "History not kept: permission denied
// (error 70)".
std::string historyFailureNotice(const HistoryKeep& keep);
// A command's line on standard error, without its line end: "dq2270: history not kept in
// DIR: permission denied (error 70)".
std::string historyFailureLine(const WaveformHistory& history, const HistoryKeep& keep);

}  // namespace dq
