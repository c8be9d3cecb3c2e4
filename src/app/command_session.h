#pragma once
// What every command for scripts runs on: the GPIB backend the options chose, the
// digitizer opened as start-up opens it, a console whose presenter shows nothing (the
// menu's own actions then run unchanged, with no terminal), SIGINT, SIGTERM and SIGHUP
// caught as a stop that the waits and transfers end on, and an action's failure told as
// one line on standard error.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/history_keeping.h"
#include "console/console.h"
#include "gpib/driver.h"
#include "platform/headless_presenter.h"
#include "platform/signals/cancellation.h"
#include "platform/signals/stop_signals.h"
#include "program/program_state.h"
#include "session/transfer.h"

namespace dq {

struct CommandSession {
  CommandSession(GpibDriver& driver, const CommandLine& options);
  ~CommandSession();
  CommandSession(const CommandSession&) = delete;
  CommandSession& operator=(const CommandSession&) = delete;

  // A stop signal came: the command writes nothing more.
  bool stopped() const { return stop.reason() != 0; }

  Cancellation stop;
  StopSignals signals{stop};
  HeadlessPresenter presenter{&stop};
  Console console;
  ProgramState state;
  HistoryKeeping history;  // every record read is kept there too
  Program program;
};

// "dq2270: WHAT: CAUSE (IBSTA=$8000, IBERR= 2, IBCNT= 0)": the cause is the driver's own
// words when it gave some, else what the status words say (gpibErrorCause); a missing
// listener is named with the primary address the command talks to.
std::string failureLine(const TransferResult& failure, int primaryAddress);

// The exit status of an action's outcome: 0 when it went through; else 1, with its
// failure as one line on standard error (nothing after a stop, whose status the runner
// gives).
int outcomeStatus(const CommandSession& session, const Outcome& outcome);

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
// when that went through, runs the work. A failure of the opening is one line on standard
// error and exit 1; a stop signal ends the work's waits and transfers, clears the device
// and gives 128 + the signal's number.
int runOnDriver(const CommandLine& options, GpibDriver& driver, const CommandWork& work);

// A command's bad arguments: the reason and the command's usage on standard error; exit
// status 2.
PreparedCommand refuseArguments(std::string_view command, std::string_view reason);
// "dq2270 COMMAND --help": the command's usage on standard output; exit status 0, or 1
// when it cannot be written.
PreparedCommand printCommandUsage(const CommandLine& options, std::string_view command);

}  // namespace dq
