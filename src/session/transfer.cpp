#include "session/transfer.h"

#include <algorithm>

#include "console/console.h"
#include "console/number_text.h"
#include "console/prompts.h"
#include "platform/text/ascii_text.h"
#include "session/gpib_error_cause.h"

namespace dq {
namespace {

bool failed(const StatusWords& status) {
  return (status.ibsta & ibsta::ERR) != 0;
}

// The result of the call just made: taken into the record, and a failure reported.
TransferResult finishTransfer(Program& program, std::string_view prefix, std::size_t asked) {
  const StatusWords call = noteCall(program, CallKind::transfer);
  if (!failed(call)) {
    program.state.transferStatus = TransferStatus::pass;
    return {heldWords(program.state),
            {},
            std::min(asked, static_cast<std::size_t>(std::max<int>(0, call.ibcnt))),
            {}};
  }
  program.state.transferStatus = TransferStatus::fail;
  return reportGpibError(program, prefix);
}

}  // namespace

StatusWords heldWords(const ProgramState& state) {
  return {state.heldStatus.ibsta, state.heldStatus.iberr, state.heldStatus.ibcnt};
}

void holdWords(ProgramState& state, const StatusWords& words) {
  state.heldStatus = {words.ibsta, words.iberr, words.ibcnt};
}

void followRecord(GpibDriver& driver, const ProgramState& state) {
  driver.followHeldWords([&state] { return heldWords(state); });
}

void stopFollowing(GpibDriver& driver) {
  driver.followHeldWords({});
}

StatusWords noteCall(Program& program, CallKind kind) {
  ProgramState& state = program.state;
  const StatusWords& call = program.driver.lastStatus();
  holdWords(state, heldAfterCall(heldWords(state), call, kind));
  // The cause, like iberr, tells of the last failure: a call that goes through keeps it.
  if (failed(call)) state.heldCause = program.driver.lastCause();
  return call;
}

void findDevice(Program& program) {
  program.state.deviceHandle = static_cast<std::int16_t>(program.driver.ibfind(kDeviceName));
  noteCall(program, CallKind::control);
}

void setPrimaryAddress(Program& program, int primaryAddress) {
  program.driver.ibpad(program.state.deviceHandle, primaryAddress);
  noteCall(program, CallKind::control);
}

void clearDevice(Program& program) {
  program.driver.ibclr(program.state.deviceHandle);
  noteCall(program, CallKind::control);
}

void selectUnit(Program& program, InstrumentUnit unit, int offset) {
  program.driver.ibsad(program.state.deviceHandle, 96 + offset + static_cast<int>(unit));
  noteCall(program, CallKind::control);
}

TransferResult sendCommand(Program& program, std::string_view text) {
  refresh(program.console);  // show what was printed before a transfer that may take time
  program.driver.ibwrt(program.state.deviceHandle, text);
  return finishTransfer(program, "GPIB error on write, IBSTA=$", text.size());
}

TransferResult readResponse(Program& program, std::string& buffer) {
  refresh(program.console);
  program.driver.ibrd(program.state.deviceHandle, std::span<char>(buffer.data(), buffer.size()));
  return finishTransfer(program, "GPIB error on read, IBSTA=$", buffer.size());
}

std::string gpibErrorLine(std::string_view prefix, const StatusWords& status) {
  return std::string(prefix) + formatHex(status.ibsta) + ", IBERR=" + formatInteger(status.iberr) +
         ", IBCNT=" + formatInteger(status.ibcnt);
}

TransferResult reportGpibError(Program& program, std::string_view prefix) {
  ProgramState& state = program.state;
  // The prefix ends in the lead-in of the status words: ", IBSTA=$" or ", IBSTA= $".
  const StatusWords held = heldWords(state);
  TransferResult shown{held, state.heldCause, 0, std::string(prefix.substr(0, prefix.rfind(',')))};
  // The record's own words, except where nobody listened: the remedy for that lies in
  // the program (its address setting), which no backend knows of.
  const bool noListener = failed(held) && held.iberr == iberr::ENOL;
  std::string cause = state.heldCause.empty() || noListener
                          ? gpibErrorCause(held, state.primaryAddress)
                          : state.heldCause;
  // The screen's cause begins with a capital letter, whoever worded it.
  if (!cause.empty()) cause[0] = asciiUpper(cause[0]);
  showMessageAndWait(program.console, gpibErrorLine(prefix, held), causeRows(cause));
  state.heldStatus.iberr = 0;
  // A second report of the same failure (the block's line after a failed header read)
  // names the same cause, although iberr no longer tells it.
  state.heldCause = cause;
  return shown;
}

}  // namespace dq
