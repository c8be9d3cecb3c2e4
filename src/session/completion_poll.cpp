#include "session/completion_poll.h"

#include <limits>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/number_text.h"
#include "console/prompts.h"
#include "gpib/driver.h"
#include "session/gpib_error_cause.h"
#include "session/transfer.h"

namespace dq {
namespace {

constexpr float kPollInterval = 0.1f;  // seconds between polls, single precision
constexpr int kFailedPollLimit = 3;    // failed polls in a row: no device answers
constexpr char kEscape[] = "\x1b";

// Takes an Esc out of the keys collected so far: true when there was one. Other keys stay
// waiting, as type-ahead for the next prompt.
bool takeEscape(Console& console) {
  auto& keys = console.keyboard.keys;
  for (auto key = keys.begin(); key != keys.end(); ++key) {
    if (*key == kEscape) {
      keys.erase(key);
      return true;
    }
  }
  return false;
}

// Sleeps for the poll interval, or less when Esc is typed or a stop is asked for, so that
// either acts at once; true when one did. The sleep itself collects the keys typed
// meanwhile (and ends on a stop), so a pause costs one wake-up when nothing happens.
bool pauseUntilEscape(Program& program) {
  Console& console = program.console;
  const double end = console.clock->monotonicSeconds() + static_cast<double>(kPollInterval);
  for (;;) {
    if (takeEscape(console) || stopAsked(console)) return true;
    const double left = end - console.clock->monotonicSeconds();
    if (!(left > 0)) return false;
    waitForMoreInput(console, left);
  }
}

// After a wait that did not end in completion: tell the operator and stop the instrument.
// The wait ends as a timed-out transfer: the program's record holds its status words and
// the reason in words (the cause of the last failed poll, or the wait's own: Esc, a stop,
// a time limit asked for), which the report of the step that was to follow shows. The
// result is the failure as the failed polls left it, or as the wait itself gave up.
CompletionResult endWithoutCompletion(Program& program, CompletionWait outcome,
                                      std::string_view why) {
  constexpr StatusWords kTimedOut{static_cast<std::uint16_t>(ibsta::ERR | ibsta::TIMO), iberr::EABO,
                                  0};
  ProgramState& state = program.state;
  const std::string_view message = outcome == CompletionWait::cancelled
                                       ? "Wait for DQ2270 completion cancelled"
                                       : "No completion reported by DQ2270";
  const bool pollsFailed = why.empty();
  CompletionResult result{
      outcome,
      {pollsFailed ? heldWords(state) : kTimedOut, pollsFailed ? state.heldCause : std::string(why),
       0, std::string(message)}};
  std::string cause;
  if (outcome == CompletionWait::cancelled) {
    cause = "The wait for completion was ended with Esc and the DQ2270 cleared";
  } else if (pollsFailed) {
    cause = state.heldCause.empty() ? gpibErrorCause(heldWords(state), state.primaryAddress)
                                    : state.heldCause;
  } else {
    cause = "No completion byte came within the time limit";
  }
  printLine(program.console, "");
  showMessageAndWait(program.console, message);
  clearDevice(program);
  holdWords(state, kTimedOut);
  state.heldCause = cause;
  state.transferStatus = TransferStatus::fail;
  return result;
}

std::string secondsText(double seconds) {
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

bool isCompletionByte(std::int16_t statusByte) {
  return statusByte == 2 || statusByte == 18 || statusByte == 66 || statusByte == 82;
}

CompletionResult pollUntilDone(Program& program) {
  Console& console = program.console;
  const double start = console.clock->monotonicSeconds();
  // No limit unless the caller asks for one: a single-shot trigger or a long average may
  // keep the digitizer busy for minutes.
  const double timeLimit =
      program.completionTimeLimit.value_or(std::numeric_limits<double>::infinity());
  int failedInRow = 0;
  for (;;) {
    std::int16_t statusByte = 0;
    program.driver.ibrsp(program.state.deviceHandle, statusByte);
    const StatusWords poll = noteCall(program, CallKind::control);
    if (isCompletionByte(statusByte)) {
      printLine(console, "");
      return {};
    }
    failedInRow = (poll.ibsta & ibsta::ERR) != 0 ? failedInRow + 1 : 0;
    if (failedInRow >= kFailedPollLimit) {
      return endWithoutCompletion(program, CompletionWait::abandoned, {});
    }
    printText(console, ".");
    if (pauseUntilEscape(program)) {
      return endWithoutCompletion(program, CompletionWait::cancelled, "the wait was cancelled");
    }
    if (console.clock->monotonicSeconds() - start >= timeLimit) {
      return endWithoutCompletion(program, CompletionWait::abandoned,
                                  "no completion byte within " + secondsText(timeLimit) + " s");
    }
  }
}

Outcome pollUnitStatus(Program& program) {
  ProgramState& state = program.state;
  Outcome outcome;
  constexpr InstrumentUnit units[] = {InstrumentUnit::mainframe, InstrumentUnit::vertical,
                                      InstrumentUnit::timebase};
  for (InstrumentUnit unit : units) {
    selectUnit(program, unit, 0);
    // A poll that stores nothing leaves the unit's previous value.
    std::int16_t& entry = state.unitStatus[static_cast<std::size_t>(unit)];
    std::int16_t statusByte = entry;
    program.driver.ibrsp(state.deviceHandle, statusByte);
    entry = statusByte;
    if ((noteCall(program, CallKind::control).ibsta & ibsta::ERR) != 0) {
      state.transferStatus = TransferStatus::fail;
      outcome.note(reportGpibError(program, "ERROR HANDLING SRQ, IBSTA= $"));
    }
  }
  // "PLUGGIN" is the operator's screen text as it has always read; it stays as it is.
  showMessageAndWait(program.console,
                     "MAINFRAME SRQ:" + formatInteger(state.unitStatus[0]) +
                         ", VERTICAL PLUGGIN SRQ:" + formatInteger(state.unitStatus[1]) +
                         ", TIMEBASE SRQ:" + formatInteger(state.unitStatus[2]));
  return outcome;
}

}  // namespace dq
