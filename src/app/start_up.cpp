#include "app/start_up.h"

#include "app/main_menu.h"
#include "gpib/driver.h"
#include "session/transfer.h"

namespace dq {

void setStartUpDefaults(ProgramState& state, DeviceAddresses addresses) {
  state.primaryAddress = addresses.primary;
  state.secondaryAddress = addresses.secondary;
  state.transferStatus = TransferStatus::fail;
  state.groundReference = -1;
  state.waveformAcquired = false;
  state.storagePath = "C:\\";
  state.waveformFileName = "DQ22WFM";
  state.settingsFileName = "DQ22SET";
}

Outcome openDigitizer(Program& program) {
  ProgramState& state = program.state;
  setStartUpDefaults(state, program.startAddresses);
  // No step tests a result: a missing digitizer shows one GPIB error report from the
  // first command, and the menu follows.
  findDevice(program);
  setPrimaryAddress(program, state.primaryAddress);
  selectUnit(program, InstrumentUnit::mainframe, state.secondaryAddress);
  clearDevice(program);
  Outcome outcome;
  outcome.note(sendCommand(program, kFirstCommand));
  return outcome;
}

void startUp(Program& program) {
  openDigitizer(program);
  mainMenu(program);
}

}  // namespace dq
