#pragma once
// The acquisition operations against the built-in simulator, on one manual timeline: the
// simulator's clock is the console's manual clock, so that the completion pauses, the
// settling waits and the simulator's operation times and transfer timeouts all move it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program/program_state.h"
#include "session/transfer.h"
#include "sim/scenario.h"
#include "sim/sim_clock.h"
#include "sim/sim_driver.h"
#include "support/scripted_console.h"

namespace dq::testing {

class ConsoleSimClock final : public SimClock {
 public:
  explicit ConsoleSimClock(ManualClock& clock) : clock_(clock) {}
  double now() override { return clock_.monotonicSeconds(); }
  void sleepUntil(double when) override { clock_.advance(when - clock_.monotonicSeconds()); }

 private:
  ManualClock& clock_;
};

struct SimFixture : ::testing::Test {
  ScriptedConsole screen;
  ConsoleSimClock simClock{screen.clock};
  SimScenario scenario;
  std::unique_ptr<SimDriver> driver;
  ProgramState state;
  std::optional<Program> program;

  // Opens the device and sends the first command as start-up does, at the mainframe
  // plus the secondary-address setting; the screen is then cleared.
  void startUp() {
    driver = std::make_unique<SimDriver>(scenario, simClock);
    state.groundReference = -1;
    program.emplace(Program{state, screen.console, *driver});
    state.deviceHandle = static_cast<std::int16_t>(driver->ibfind("ZARDEV1"));
    driver->ibpad(state.deviceHandle, state.primaryAddress);
    selectUnit(*program, InstrumentUnit::mainframe, state.secondaryAddress);
    driver->ibclr(state.deviceHandle);
    sendCommand(*program, "opc on;XYZ ATC");
    clearScreen(screen.console);
  }

  // The messages each unit received: 0 mainframe, 1 vertical, 2 timebase.
  const std::vector<std::string>& received(int unit) {
    return driver->instrument().units[static_cast<std::size_t>(unit)].received;
  }
};

}  // namespace dq::testing
