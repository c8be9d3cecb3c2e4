// Own work of menu choice 5 (the ATC acquisition) on the built-in simulator with its
// operation times at 0: the message and its key, the scale-factor queries, the command,
// the completion poll, the block read, the byte swap and the halving.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "acquire/acquisition.h"
#include "console/console.h"
#include "platform/presenter.h"
#include "session/transfer.h"
#include "sim/scenario.h"
#include "sim/sim_clock.h"
#include "sim/sim_driver.h"

namespace {

// Shows nothing and types a space whenever the program waits for a key.
class SpaceBarPresenter final : public dq::Presenter {
 public:
  void present(const dq::ScreenModel&) override {}
  void beep() override {}
  dq::ShellOutcome runShell(const std::string&, const std::string&) override { return {}; }
  void waitForInput(dq::Keyboard& keyboard, int timeoutMs) override {
    if (timeoutMs < 0) keyboard.keys.push_back(" ");
  }
};

// On the host's clocks (arg 0), or with the simulator on a manual clock (arg 1), which
// leaves out the simulator's own sleeps and shows the program's work alone.
void BM_AtcAcquisition(benchmark::State& state) {
  dq::SimScenario scenario;
  scenario.timing.factor = 0.0;
  dq::ManualSimClock manualClock;
  dq::RealSimClock realClock;
  dq::SimDriver driver(scenario, state.range(0) == 1 ? static_cast<dq::SimClock&>(manualClock)
                                                     : static_cast<dq::SimClock&>(realClock));
  SpaceBarPresenter presenter;
  auto console = std::make_unique<dq::Console>();
  console->presenter = &presenter;
  dq::ProgramState programState;
  dq::Program program{programState, *console, driver};
  programState.deviceHandle = static_cast<std::int16_t>(driver.ibfind("ZARDEV1"));
  dq::selectUnit(program, dq::InstrumentUnit::mainframe, 0);
  dq::sendCommand(program, "opc on;XYZ ATC");
  for (auto _ : state) {
    dq::clearScreen(*console);
    dq::acquireAtcWaveform(program);
    benchmark::DoNotOptimize(programState.waveform.data());
  }
  if (!programState.waveformAcquired) state.SkipWithError("no waveform acquired");
}
BENCHMARK(BM_AtcAcquisition)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
