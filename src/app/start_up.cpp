#include "app/start_up.h"

#include "app/main_menu.h"
#include "gpib/driver.h"
#include "session/transfer.h"

namespace dq {

void setStartUpDefaults(ProgramState& state) {
  state.primaryAddress = 0;
  state.secondaryAddress = 0;
  state.transferStatus = TransferStatus::fail;
  state.groundReference = -1;
  state.waveformAcquired = false;
  state.storagePath = "C:\\";
  state.waveformFileName = "DQ22WFM";
  state.settingsFileName = "DQ22SET";
}

void startUp(Program& program) {
  ProgramState& state = program.state;
  setStartUpDefaults(state);
  // No step tests a result: a missing digitizer shows one GPIB error report from the
  // first command, and the menu follows.
  state.deviceHandle = static_cast<std::int16_t>(program.driver.ibfind(kDeviceName));
  program.driver.ibpad(state.deviceHandle, state.primaryAddress);
  program.driver.ibsad(state.deviceHandle, 96 + state.secondaryAddress);
  program.driver.ibclr(state.deviceHandle);
  sendCommand(program, kFirstCommand);
  mainMenu(program);
}

}  // namespace dq
