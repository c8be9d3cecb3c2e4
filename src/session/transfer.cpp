#include "session/transfer.h"

#include "console/console.h"
#include "console/number_text.h"
#include "console/prompts.h"
#include "gpib/driver.h"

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
  // The prefix ends in the lead-in of the status words: ", IBSTA=$" or ", IBSTA= $".
  logFailure(program, prefix.substr(0, prefix.rfind(',')), program.driver.status,
             program.driver.cause);
  showMessageAndWait(program.console, gpibErrorLine(prefix, program.driver.status));
  program.driver.status.iberr = 0;
}

}  // namespace dq
