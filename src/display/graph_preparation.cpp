#include "display/graph_preparation.h"

#include <cmath>

#include "console/number_text.h"
#include "console/prompts.h"
#include "display/graph_screen.h"
#include "display/numeric_text.h"
#include "platform/unexpected_error.h"

namespace dq {
namespace {

struct DisplayFactor {
  double perUnit;  // the factor in the prefixed unit
  double step;     // one thousandth of the power of ten nearest the factor, in that unit
  std::string unit;
};

// factor is volts per count or seconds per point, already a double.
DisplayFactor displayFactor(double factor, const char* unit) {
  if (!(factor > 0)) throw UnexpectedError(error::illegalFunctionCall);
  const int k = roundToInteger(std::log(factor) / std::log(10.0));
  const double baseStep = std::pow(10.0, k - 3);
  const Engineering e = formatEngineering(factor * 1000, unit);
  const double perUnit = e.mantissa / 1000;
  return {perUnit, baseStep * perUnit / factor, e.unitText};
}

}  // namespace

GraphScales computeGraphScales(float verticalScale, double horizontalScale,
                               std::int16_t groundReference) {
  GraphScales scales;
  scales.groundInUse = groundReference > -1;
  scales.groundLevel = scales.groundInUse ? groundReference : std::int16_t{0};
  // The single is widened to the double of its printed decimal value before any
  // logarithm or product is taken of it.
  const DisplayFactor volts = displayFactor(singleToExactDouble(verticalScale), "V");
  scales.voltsPerCount = volts.perUnit;
  scales.voltStep = volts.step;
  scales.voltUnit = volts.unit;
  const DisplayFactor time = displayFactor(horizontalScale, "Sec");
  scales.secondsPerPoint = time.perUnit;
  scales.timeStep = time.step;
  scales.timeUnit = time.unit;
  return scales;
}

void prepareGraph(Program& program, const GraphActions& actions, GraphEnd end) {
  ProgramState& state = program.state;
  if (!state.waveformAcquired) {
    state.lastKey = showMessageAndWait(program.console, "No waveforms acquired yet");
    return;
  }
  graphWaveform(program.console, state, waveformInMemory(program), actions, end);
}

}  // namespace dq
