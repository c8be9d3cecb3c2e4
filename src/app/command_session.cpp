#include "app/command_session.h"

#include <iostream>

#include "app/commands.h"
#include "app/gpib_choice.h"
#include "app/standard_output.h"
#include "app/start_up.h"
#include "console/number_text.h"
#include "console/program_end.h"
#include "gpib/replay_driver.h"
#include "platform/signals/ending_signals.h"
#include "platform/unexpected_error.h"
#include "session/gpib_error_cause.h"

namespace dq {
namespace {

// The cause in words as the error screens give it, but for a missing listener, whose
// remedy on the command line is --address.
std::string commandCause(const StatusWords& status, std::string_view cause, int primaryAddress) {
  const bool failed = (status.ibsta & ibsta::ERR) != 0;
  if (failed && status.iberr == iberr::ENOL) {
    return "No listener at GPIB address " + std::to_string(primaryAddress) +
           ": is the DQ2270 on and set to that address? (--address sets it)";
  }
  if (!cause.empty()) return std::string(cause);
  return gpibErrorCause(status, primaryAddress);
}

}  // namespace

CommandSession::CommandSession(GpibDriver& driver, const CommandLine& options)
    : history(historyKeeping(options)), program{state, console, driver} {
  console.presenter = &presenter;
  console.stop = &stop;
  followRecord(driver, state);
  driver.watchStop(&stop);
  program.startAddresses = options.addresses;
  // A write beyond the file-size limit (acquire > FILE under ulimit -f) or to a reader
  // that has gone fails with its cause, told on one line, instead of ending the command
  // without a word.
  keepOwnWriteSignalsFromEnding();
  program.backend = backendLine(options.gpib);
  // Never a failure of the command: one line, once.
  history.tell = [this](const HistoryKeep& keep) {
    std::cerr << historyFailureLine(history.history, keep) << "\n";
  };
  keepRecordsInHistory(program, history);
}

CommandSession::~CommandSession() {
  stopFollowing(program.driver);
  program.driver.watchStop(nullptr);
}

std::string failureLine(const TransferResult& failure, int primaryAddress) {
  return "dq2270: " + failure.failure + ": " +
         commandCause(failure.status, failure.cause, primaryAddress) + " (" +
         gpibErrorLine("IBSTA=$", failure.status) + ")";
}

int outcomeStatus(const CommandSession& session, const Outcome& outcome) {
  if (outcome.ok()) return 0;
  if (!session.stopped()) {
    std::cerr << failureLine(*outcome.failure, session.state.primaryAddress) << "\n";
  }
  return 1;
}

int runOnDigitizer(const CommandLine& options, const CommandWork& work) {
  GpibChoiceResult gpib = openGpibDriver(options);
  if (!gpib.driver) {
    std::cerr << "dq2270: " << gpib.errorText << "\n";
    return gpib.exitStatus;
  }
  return runOnDriver(options, *gpib.driver, work);
}

int runOnDriver(const CommandLine& options, GpibDriver& driver, const CommandWork& work) {
  CommandSession session(driver, options);
  int status = 0;
  try {
    status = outcomeStatus(session, openDigitizer(session.program));
    if (status == 0 && !session.stopped()) status = work(session);
  } catch (const UnexpectedError& e) {
    // With no error screen to restart from, the command ends here.
    if (!session.stopped()) {
      std::cerr << "dq2270: unexpected error " << e.errorNumber << ": "
                << (e.cause != nullptr ? e.cause : errorName(e.errorNumber)) << "\n";
    }
    status = 1;
  } catch (const ProgramEnd& end) {
    status = end.exitStatus;
  }
  if (const int reason = session.stop.reason(); reason != 0) {
    // Whatever the work was doing has ended; the device stops what it was asked to do,
    // with a clear that the stop no longer cuts short. A replay that left its recorded
    // run has no device behind it, and has said where it was left.
    session.stop.withdraw();
    if (reason != kReplayLeftTheRun) clearDevice(session.program);
    return exitStatusOfStop(reason);
  }
  return status;
}

PreparedCommand refuseArguments(std::string_view command, std::string_view reason) {
  std::cerr << "dq2270: " << command << ": " << reason << "\n";
  if (const CommandSpec* spec = findCommand(command)) std::cerr << commandUsage(*spec);
  return {{}, 2};
}

PreparedCommand printCommandUsage(const CommandLine& options, std::string_view command) {
  const CommandSpec* spec = findCommand(command);
  if (spec == nullptr) return {{}, 0};
  return {{}, printStandardOutput(options, commandUsage(*spec)) ? 0 : 1};
}

}  // namespace dq
