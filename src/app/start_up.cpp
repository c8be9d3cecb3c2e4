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

void openDigitizer(Program& program) {
  ProgramState& state = program.state;
  setStartUpDefaults(state, program.startAddresses);
  // No step tests a result: a missing digitizer shows one GPIB error report from the
  // first command, and the menu follows.
  state.deviceHandle = static_cast<std::int16_t>(program.driver.ibfind(kDeviceName));
  program.driver.ibpad(state.deviceHandle, state.primaryAddress);
  program.driver.ibsad(state.deviceHandle, 96 + state.secondaryAddress);
  program.driver.ibclr(state.deviceHandle);
  sendCommand(program, kFirstCommand);
}

void startUp(Program& program) {
  openDigitizer(program);
  mainMenu(program);
}

}  // namespace dq
