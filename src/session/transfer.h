#pragma once
// Command and response transfers with their status tests and error reports, unit
// selection, and the program's record of the last transfer that every driver call feeds.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "gpib/driver.h"
#include "program/program_state.h"

namespace dq {

// What a transfer left, for the next step to decide on: the status words and the
// driver's cause in words of the call (before any report changed them), the bytes it
// moved, and, when it failed, what failed in the words of its report ("GPIB error on
// write").
struct TransferResult {
  StatusWords status;
  std::string cause;
  std::size_t bytes = 0;
  std::string failure;  // empty: it went through
  bool ok() const { return failure.empty(); }
};

// How an action ended: nothing to tell, or the first failure it reported.
struct Outcome {
  std::optional<TransferResult> failure;
  bool ok() const { return !failure.has_value(); }
  // Keeps the result's failure when it is the first; true when the result went through.
  bool note(const TransferResult& result) {
    if (!result.ok() && !failure) failure = result;
    return result.ok();
  }
  // Keeps the other's failure when it is the first; true when the other went through.
  bool note(const Outcome& other) {
    if (other.failure && !failure) failure = other.failure;
    return other.ok();
  }
};

// The driver calls without a test of their own, each taken into the program's record:
// ibfind of the digitizer's name into deviceHandle, ibpad, ibclr.
void findDevice(Program& program);
void setPrimaryAddress(Program& program, int primaryAddress);
void clearDevice(Program& program);
// ibsad(deviceHandle, 96 + offset + unit); no status test.
void selectUnit(Program& program, InstrumentUnit unit, int offset);
// Takes the status words and the cause of the driver call just made into the program's
// record (heldStatus, heldCause) and returns the call's own words: for the driver calls
// that the transfers of other files make (the waveform block's counted read).
StatusWords noteCall(Program& program, CallKind kind);
// The record's status words as the driver interface writes them, and back.
StatusWords heldWords(const ProgramState& state);
void holdWords(ProgramState& state, const StatusWords& words);
// Makes the driver's wrappers (the trace) show the words as the state's record holds them;
// stopFollowing when the state goes.
void followRecord(GpibDriver& driver, const ProgramState& state);
void stopFollowing(GpibDriver& driver);

// Writes the command to the selected unit; reports "GPIB error on write, IBSTA=$...".
TransferResult sendCommand(Program& program, std::string_view text);
// Reads one response into the caller's buffer in place; reports "GPIB error on read...".
TransferResult readResponse(Program& program, std::string& buffer);
// Shows prefix + the record's hex ibsta + ", IBERR=" + iberr + ", IBCNT=" + ibcnt, under
// it the cause in words after two blanks (the record's cause, else what the status words
// say), and waits for a key; then the record's iberr := 0, and its cause stays the one
// shown. Returns the failure as shown, what failed being the prefix before its status
// words.
TransferResult reportGpibError(Program& program, std::string_view prefix);
// The error line itself, for tests and traces.
std::string gpibErrorLine(std::string_view prefix, const struct StatusWords& status);

}  // namespace dq
