#pragma once
// The program's one state record, and the bundle that every action works on.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "program/waveform_origin.h"
#include "program/waveform_record.h"

namespace dq {

struct Console;
class GpibDriver;
struct DriveMap;

// 0 mainframe, 1 vertical plug-in, 2 timebase plug-in; unit k is at 96 + offset + k.
enum class InstrumentUnit : int { mainframe = 0, vertical = 1, timebase = 2 };

enum class TransferStatus { fail, pass };

// The three status words of the driver interface (ibsta, iberr, ibcnt) as the program
// holds them between driver calls.
struct HeldStatus {
  std::uint16_t ibsta = 0;
  std::int16_t iberr = 0;
  std::int16_t ibcnt = 0;
};

enum class PlotMode { dots, vectors };

struct ProgramState {
  std::int16_t deviceHandle = 0;
  std::int16_t primaryAddress = 0;
  std::int16_t secondaryAddress = 0;
  // The record of the last transfer, as the error lines show it: whether it went
  // through, the status words as the program holds them between driver calls (a report
  // sets iberr to 0 once it has shown them) and the cause in words of a failure.
  TransferStatus transferStatus = TransferStatus::fail;
  HeldStatus heldStatus{};
  std::string heldCause;
  RawWaveform waveform{};
  float verticalScale = 0.0f;        // volts per count
  double horizontalScale = 0.0;      // seconds per point
  std::int16_t groundReference = 0;  // counts; -1 disabled
  bool waveformAcquired = false;
  std::array<std::int16_t, 3> unitStatus{};
  std::string lastKey;
  std::string storagePath;
  std::string waveformFileName;
  std::string settingsFileName;
  // Dots or vectors; kept for the whole run, through restarts too.
  PlotMode plotMode = PlotMode::dots;
  // The graph's measurement strip: 0 none, else its place in the cycle of the m key;
  // kept for the whole run, as the plot mode is.
  int measurementStrip = 0;
  // The graph's reference trace (r): held until dropped or the program ends, across
  // graphs, restarts and menu choices; nothing: none held.
  std::optional<WaveformRecord> reference;
};

// The GPIB addresses that every start-up sets: the primary address and the
// secondary-address setting (--address; 0 and 0 without it).
struct DeviceAddresses {
  std::int16_t primary = 0;
  std::int16_t secondary = 0;
  bool operator==(const DeviceAddresses&) const = default;
};

// What an action works on: the state, the console and the GPIB driver.
struct Program {
  ProgramState& state;
  Console& console;
  GpibDriver& driver;
  // How DOS drive letters map to host directories; null: the default mapping.
  const DriveMap* drives = nullptr;
  // How and when the waveform in memory was acquired; lives as long as the state.
  WaveformOrigin waveformOrigin{};
  // Where the acquisitions' data come from, as the waveform files name it ("sim",
  // "prologix 10.0.0.5:1234", ...); empty: not told.
  std::string backend{};
  // The addresses every start-up sets; the defaults editor changes the state's own
  // addresses only until the next start-up.
  DeviceAddresses startAddresses{};
  // How long a completion wait waits for its completion byte; nothing: the wait's own
  // rule.
  std::optional<double> completionTimeLimit{};
  // Called after every block read that put a record into memory (an ATC or averaged
  // acquisition, a ground reference's record), to keep the record elsewhere too (the
  // history of acquisitions); empty: nothing.
  std::function<void(const Program&)> recordRead{};
  // A notice for row 2 of the next menu screen, shown until the next key (a failure the
  // operator is told of once); empty: none.
  std::string menuNotice{};
  // Where the history of acquisitions is kept, for the graph's steps through it; empty:
  // none (a view, a replayed run).
  std::filesystem::path historyDirectory{};
};

// The record in memory: the samples, the scale factors, the ground reference and how the
// samples were acquired.
inline WaveformRecord waveformInMemory(const Program& program) {
  const ProgramState& state = program.state;
  WaveformRecord record;
  record.samples = state.waveform;
  record.voltsPerCount = state.verticalScale;
  record.secondsPerPoint = state.horizontalScale;
  record.groundReference = state.groundReference;
  record.origin = program.waveformOrigin;
  return record;
}

}  // namespace dq
