#pragma once
// What every command for scripts runs on: the GPIB backend the options chose, the
// digitizer opened as start-up opens it, a console whose presenter shows nothing (the
// menu's own actions then run unchanged, with no terminal), SIGINT and SIGTERM caught, and
// the failures told as one line on standard error.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/history_keeping.h"
#include "console/console.h"
#include "gpib/driver.h"
#include "platform/headless_presenter.h"
#include "platform/signals/stop_signals.h"
#include "program/program_state.h"
#include "session/transfer.h"

namespace dq {

struct CommandSession {
  CommandSession(GpibDriver& driver, const CommandLine& options);
  CommandSession(const CommandSession&) = delete;
  CommandSession& operator=(const CommandSession&) = delete;

  // A failure was reported, or a stop signal came: the command writes nothing more.
  bool failed() const { return !failures.empty() || stopped(); }
  bool stopped() const { return signals.received() != 0; }
  // The work wrote its own line about the failure: the runner adds none.
  bool failureTold = false;

  StopSignals signals;
  HeadlessPresenter presenter{&signals};
  Console console;
  ProgramState state;
  std::vector<ReportedFailure> failures;  // every failure the actions reported, in order
  HistoryKeeping history;                 // every record read is kept there too
  Program program;
};

// "dq2270: WHAT: CAUSE (IBSTA=$8000, IBERR= 2, IBCNT= 0)": the cause is the driver's own
// words when it gave some, else what the status words say (gpibErrorCause); a missing
// listener is named with the primary address the command talks to.
std::string failureLine(const ReportedFailure& failure, int primaryAddress);

// The command's work on the opened digitizer; its result is the exit status.
using CommandWork = std::function<int(CommandSession& session)>;

// A command read from its arguments: the work to run on the digitizer, or none and the
// exit status to end with (--help, bad arguments).
struct PreparedCommand {
  CommandWork work;
  int exitStatus = 0;
};

// Opens the backend the options chose (a failure to open it is one line and exit 1, or 2
// for a bad scenario file) and runs the work on it with runOnDriver.
int runOnDigitizer(const CommandLine& options, const CommandWork& work);
// Opens the digitizer on the driver as start-up does (at the --address addresses) and,
// when that went through, runs the work. The first failure reported meanwhile is one line
// on standard error and exit 1; a stop signal ends the work's transfers, clears the
// device and gives 128 + the signal's number.
int runOnDriver(const CommandLine& options, GpibDriver& driver, const CommandWork& work);

// A command's bad arguments: the reason and the command's usage on standard error; exit
// status 2.
PreparedCommand refuseArguments(std::string_view command, std::string_view reason);
// "dq2270 COMMAND --help": the command's usage on standard output; exit status 0, or 1
// when it cannot be written.
PreparedCommand printCommandUsage(const CommandLine& options, std::string_view command);

}  // namespace dq
