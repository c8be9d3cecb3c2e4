#include "session/transfer.h"

#include "console/console.h"
#include "console/number_text.h"
#include "console/prompts.h"
#include "gpib/driver.h"
#include "session/gpib_error_cause.h"

namespace dq {

void selectUnit(Program& program, InstrumentUnit unit, int offset) {
  program.driver.ibsad(program.state.deviceHandle, 96 + offset + static_cast<int>(unit));
}

void sendCommand(Program& program, std::string_view text) {
  refresh(program.console);  // show what was printed before a transfer that may take time
  program.driver.ibwrt(program.state.deviceHandle, text);
  if ((program.driver.status.ibsta & ibsta::ERR) == 0) {
    program.state.transferStatus = TransferStatus::pass;
  } else {
    program.state.transferStatus = TransferStatus::fail;
    reportGpibError(program, "GPIB error on write, IBSTA=$");
  }
}

void readResponse(Program& program, std::string& buffer) {
  refresh(program.console);
  program.driver.ibrd(program.state.deviceHandle, std::span<char>(buffer.data(), buffer.size()));
  if ((program.driver.status.ibsta & ibsta::ERR) == 0) {
    program.state.transferStatus = TransferStatus::pass;
  } else {
    program.state.transferStatus = TransferStatus::fail;
    reportGpibError(program, "GPIB error on read, IBSTA=$");
  }
}

std::string gpibErrorLine(std::string_view prefix, const StatusWords& status) {
  return std::string(prefix) + formatHex(status.ibsta) + ", IBERR=" + formatInteger(status.iberr) +
         ", IBCNT=" + formatInteger(status.ibcnt);
}

void logFailure(Program& program, std::string_view what, const StatusWords& status,
                std::string_view cause) {
  if (program.failureLog == nullptr) return;
  program.failureLog->push_back({std::string(what), status, std::string(cause)});
}

void reportGpibError(Program& program, std::string_view prefix) {
  GpibDriver& driver = program.driver;
  // The prefix ends in the lead-in of the status words: ", IBSTA=$" or ", IBSTA= $".
  logFailure(program, prefix.substr(0, prefix.rfind(',')), driver.status, driver.cause);
  // The backend's own words, except where nobody listened: the remedy for that lies in
  // the program (its address setting), which no backend knows of.
  const bool noListener =
      (driver.status.ibsta & ibsta::ERR) != 0 && driver.status.iberr == iberr::ENOL;
  std::string cause = driver.cause.empty() || noListener
                          ? gpibErrorCause(driver.status, program.state.primaryAddress)
                          : driver.cause;
  // The screen's cause begins with a capital letter, whoever worded it.
  if (!cause.empty() && cause[0] >= 'a' && cause[0] <= 'z')
    cause[0] = static_cast<char>(cause[0] - 'a' + 'A');
  showMessageAndWait(program.console, gpibErrorLine(prefix, driver.status), causeRows(cause));
  driver.status.iberr = 0;
  // A second report of the same failure (the block's line after a failed header read)
  // names the same cause, although iberr no longer tells it.
  driver.cause = cause;
}

}  // namespace dq
