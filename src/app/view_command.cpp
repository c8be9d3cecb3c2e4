#include "app/view_command.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/interactive.h"
#include "app/main_menu.h"
#include "app/start_up.h"
#include "display/graph_preparation.h"
#include "gpib/backends.h"
#include "platform/files/dos_path.h"
#include "program/program_state.h"
#include "storage/waveform_reader.h"
#include "storage/waveform_save.h"

namespace dq {
namespace {

// The program state as an acquisition of the record would have left it.
void takeRecord(Program& program, const WaveformRecord& record) {
  ProgramState& state = program.state;
  setStartUpDefaults(state);
  state.waveform = record.samples;
  state.verticalScale = record.voltsPerCount;
  state.horizontalScale = record.secondsPerPoint;
  state.groundReference = record.groundReference;
  state.waveformAcquired = true;
  program.waveformOrigin = record.origin;
}

}  // namespace

int runView(const CommandLine& options) {
  if (options.command.size() != 2) {
    std::cerr << "dq2270: view takes one waveform file\n" << usageText();
    return 2;
  }
  const WaveformFileRead read = readWaveformFile(options.command[1]);
  if (!read.record) {
    std::cerr << "dq2270: " << read.errorText << "\n";
    return read.exitStatus;
  }
  std::optional<DriveMap> drives = mappedDrives(options);
  if (!drives) return 2;

  // Nothing talks to an instrument here; the bundle still needs a driver.
  const std::unique_ptr<GpibDriver> noInstrument = makeNoneDriver();
  return runOnScreen(options, *drives, *noInstrument, [&](Program& program) {
    takeRecord(program, *read.record);
    prepareGraph(program, graphSaveAction(program), GraphEnd::view);
  });
}

}  // namespace dq
