#include "app/view_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/command_arguments.h"
#include "app/command_session.h"
#include "app/graph_records.h"
#include "app/interactive.h"
#include "app/main_menu.h"
#include "app/output_names.h"
#include "app/start_up.h"
#include "display/graph_preparation.h"
#include "gpib/backends.h"
#include "platform/files/dos_path.h"
#include "program/program_state.h"
#include "storage/waveform_reader.h"
#include "storage/waveform_save.h"

namespace dq {
namespace {

constexpr ArgumentSpec kArguments[] = {{"--ref", true}};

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

// Puts the controlling terminal on standard input, when the program has one.
void takeKeysFromTerminal() {
  const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return;
  ::dup2(terminal, STDIN_FILENO);
  ::close(terminal);
}

}  // namespace

int runView(const CommandLine& options) {
  const CommandArguments arguments = readCommandArguments(options.command, kArguments);
  if (arguments.help) return printCommandUsage(options, "view").exitStatus;
  if (!arguments.error.empty()) return refuseArguments("view", arguments.error).exitStatus;
  if (arguments.words.size() != 1) {
    std::cerr << "dq2270: view takes one waveform file\n" << usageText();
    return 2;
  }
  const bool fromStandardInput = arguments.words[0] == kStandardOutputName;
  const WaveformFileRead read =
      fromStandardInput ? readWaveformStandardInput() : readWaveformFile(arguments.words[0]);
  if (!read.record) {
    std::cerr << "dq2270: " << read.errorText << "\n";
    return read.exitStatus;
  }
  std::optional<WaveformRecord> reference;
  if (const auto ref = arguments.values.find("--ref"); ref != arguments.values.end()) {
    WaveformFileRead held = readWaveformFile(ref->second);
    if (!held.record) {
      std::cerr << "dq2270: " << held.errorText << "\n";
      return held.exitStatus;
    }
    reference = std::move(held.record);
  }
  // The file came through standard input: the keys come from the terminal, when there is
  // one, as a pager takes them.
  if (fromStandardInput) takeKeysFromTerminal();
  std::optional<DriveMap> drives = mappedDrives(options);
  if (!drives) return 2;

  // Nothing talks to an instrument here; the bundle still needs a driver.
  const std::unique_ptr<GpibDriver> noInstrument = makeNoneDriver();
  bool started = false;
  return runOnScreen(options, *drives, *noInstrument, [&](Program& program) {
    takeRecord(program, *read.record);
    // Held from the start; after a restart, as the operator left it.
    if (!started) program.state.reference = reference;
    started = true;
    // A file has no history: [ and ] beep.
    prepareGraph(program, graphActions(program, {}), GraphEnd::view);
  });
}

}  // namespace dq
