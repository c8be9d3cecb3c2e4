#pragma once
// A scenario of the simulated DQ2270: the bus address, the units' settings at power-up,
// the input signal, the timing and the faults to reproduce. Scenario files are small
// "key = value" texts in sections (docs/scenarios.md); the reader reports the first
// problem with the file name, the line number and the reason.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dq {

inline constexpr int kSimRecordPoints = 512;

// Keywords are held in upper case, as the units answer them.
struct MainframeSettings {
  std::string mode = "DIG";       // MODE / MAI: DIG
  std::string digitizer = "DAT";  // DIG: DAT, SA, DEF
  bool opcOn = true;              // OPC: ON, OFF
  std::string display = "ATC";    // XYZ: ATC, SA
};

struct VerticalSettings {
  double voltsPerDivision = 5.0e-2;  // VS1
  std::string coupling = "DC";       // CPL: DC, AC, GND
  double offsetVolts = 0.0;          // VO1
};

struct TimebaseSettings {
  double secondsPerDivision = 2.0e-4;  // HS1
  std::string mode = "NORM";           // MOD: NORM, PPA
  std::string triggerSource = "AUTO";  // TRS: AUTO, INT, EXT, LINE
};

enum class SignalShape { sine, square, ramp, noise, file };
enum class SampleUnits { volts, counts };

struct SignalSpec {
  SignalShape shape = SignalShape::sine;
  double amplitude = 0.1;       // volts, peak (for noise: the standard deviation)
  double offset = 0.0;          // volts added to the shape
  double frequency = 1000.0;    // hertz
  std::uint64_t seed = 1;       // the noise streams are fixed by it
  double noise = 0.0;           // volts of extra noise (standard deviation) on every shape
  double groundNoise = 1.0;     // raw counts of noise (standard deviation) under CPL GND
  std::vector<double> samples;  // shape file: 512 values
  SampleUnits sampleUnits = SampleUnits::volts;
};

struct SimTiming {
  double factor = 1.0;  // multiplies the three operation times; 0 makes them instant
  double atcSeconds = 0.3;
  double averagePerRecordSeconds = 0.025;
  double defectRemovalSeconds = 1.5;
  double transferTimeoutSeconds = 3.0;  // how long a read or poll with no answer waits
};

enum class AnswerTerminator { none, lf };

struct SimFaults {
  bool deviceAbsent = false;
  // Per unit (0 mainframe, 1 vertical, 2 timebase): the number of queries it answers
  // before it stops answering; 0 means from the start.
  std::array<std::optional<int>, 3> silentAfterQueries{};
  bool acquisitionNeverCompletes = false;
  bool defectRemovalNeverCompletes = false;
  std::optional<int> shortBlockDataBytes;      // data bytes sent before EOI (0..1023)
  std::optional<std::int64_t> dropAfterBytes;  // bus bytes carried before the link drops
};

struct SimScenario {
  std::string name = "default";
  int primaryAddress = 0;
  AnswerTerminator answerTerminator = AnswerTerminator::none;
  MainframeSettings mainframe;
  VerticalSettings vertical;
  TimebaseSettings timebase;
  SignalSpec signal;
  SimTiming timing;
  SimFaults faults;
};

struct ScenarioError {
  std::string file;
  int line = 0;  // 0 when the problem is not on one line (a file that cannot be read)
  std::string reason;
};

// "file:line: reason" (or "file: reason" without a line).
std::string scenarioErrorText(const ScenarioError& error);

struct ScenarioParse {
  std::optional<SimScenario> scenario;  // set on success
  ScenarioError error;                  // set on failure
};

// Reads a scenario file. Sample files named in it are taken relative to its directory.
ScenarioParse parseScenarioFile(const std::string& path);
// Reads scenario text; `name` stands for the file in error messages; sample files are
// taken relative to baseDirectory (the current directory when empty).
ScenarioParse parseScenarioText(std::string_view text, std::string_view name,
                                std::string_view baseDirectory = {});

}  // namespace dq
