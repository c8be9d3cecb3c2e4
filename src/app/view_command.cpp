#include "app/view_command.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/error_screen.h"
#include "app/interactive.h"
#include "app/main_menu.h"
#include "app/presenter_choice.h"
#include "app/screenshot_key.h"
#include "app/start_up.h"
#include "console/console.h"
#include "console/program_end.h"
#include "console/program_state.h"
#include "display/graph_preparation.h"
#include "gpib/backends.h"
#include "platform/dos_path.h"
#include "platform/screenshot_log.h"
#include "storage/waveform_file.h"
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
  const std::optional<DriveMap> drives = mappedDrives(options);
  if (!drives) return 2;

  Console console;
  ScreenshotLog screenshots;
  PresenterChoice display =
      openPresenter(options, [&] { takeScreenshotWithNotice(console, screenshots); });
  if (!display.presenter) {
    std::cerr << "dq2270: " << display.errorText << "\n";
    return 1;
  }
  console.presenter = display.presenter.get();
  // Nothing talks to an instrument here; the bundle still needs a driver.
  const std::unique_ptr<GpibDriver> noInstrument = makeNoneDriver();
  ProgramState state;
  Program program{state, console, *noInstrument, &*drives};
  ProgramEnd end;
  try {
    runWithRestartTrap(program, [&] {
      takeRecord(program, *read.record);
      prepareGraph(program, graphSaveAction(program));
    });
  } catch (const ProgramEnd& e) {
    end = e;
  }
  const bool shown = display.presenter->lastScreenStays();
  display.presenter.reset();  // gives the terminal back as it was
  if (!end.farewell.empty() && !shown) std::cout << end.farewell << std::endl;
  std::cerr << screenshotReport(screenshots);
  return end.exitStatus;
}

}  // namespace dq
