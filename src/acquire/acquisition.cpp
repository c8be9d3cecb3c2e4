/*
 * Takes a single or averaged record into memory and brings its samples to display scale. Both
 * paths save the old factors, query new ones, read the block and let finishAcquisition commit the
 * result or put the factors back. Saving has to come first, because queryScaleFactors overwrites
 * the factors even when a transfer fails.
 */
#include "acquire/acquisition.h"

#include <string>

#include "acquire/scale_factors.h"
#include "acquire/waveform_block.h"
#include "console/console.h"
#include "console/number_text.h"
#include "console/prompts.h"
#include "session/transfer.h"

namespace dq {
namespace {

// What an acquisition changes besides the samples, kept so that a failed block read
// leaves the program as it was.
struct AcquiredFactors {
  float verticalScale;
  double horizontalScale;
  bool waveformAcquired;
};

AcquiredFactors keepFactors(const ProgramState& state) {
  return {state.verticalScale, state.horizontalScale, state.waveformAcquired};
}

void restoreFactors(ProgramState& state, const AcquiredFactors& kept) {
  state.verticalScale = kept.verticalScale;
  state.horizontalScale = kept.horizontalScale;
  state.waveformAcquired = kept.waveformAcquired;
}

// Takes the block just read into memory: divided and marked as acquired, with how and
// when it was acquired, or, when the read failed, not at all.
void finishAcquisition(Program& program, const AcquiredFactors& kept, int divisor,
                       WaveformOrigin origin, bool blockRead) {
  ProgramState& state = program.state;
  if (!blockRead) {
    // The samples need no restoring, since readWaveformBlock replaces them only after a complete
    // read.
    restoreFactors(state, kept);
    return;
  }
  divideSamples(state.waveform, divisor);
  state.waveformAcquired = true;
  origin.acquiredUtcMs = utcMilliseconds(program.console);
  origin.backend = program.backend;
  program.waveformOrigin = origin;
  // Called last, so that the callback finds the samples divided and the origin filled in.
  if (program.recordRead) program.recordRead(program);
}

}  // namespace

void divideSamples(RawWaveform& waveform, int divisor) {
  for (std::int16_t& sample : waveform) {
    // Dividing as doubles keeps the half for the rounding: 5 / 2 gives 2.5 and becomes 2, 7 / 2
    // gives 3.5 and becomes 4.
    sample = roundToInteger(static_cast<double>(sample) / static_cast<double>(divisor));
  }
}

bool isAverageCount(std::int16_t count) {
  switch (count) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 32:
    case 64:
      return true;
    default:
      return false;
  }
}

Outcome acquireAtcWaveform(Program& program) {
  showMessageAndWait(program.console, "Ready to acquire a DQ2270 ATC waveform");
  return takeAtcWaveform(program);
}

Outcome takeAtcWaveform(Program& program) {
  const AcquiredFactors kept = keepFactors(program.state);
  Outcome outcome = queryScaleFactors(program);
  printLine(program.console, "Reading a 512 point waveform");
  const bool blockRead = outcome.note(readWaveformBlock(program, kAtcCommand));
  finishAcquisition(program, kept, 2, {AcquisitionKind::atc, 0, 0, {}}, blockRead);
  return outcome;
}

Outcome acquireAveragedWaveform(Program& program) {
  std::int16_t count = 0;
  do {
    count = promptInteger(program.console,
                          "Enter number of averages (1, 2, 4, 8, 16, 32 or 64, 0 to exit)");
    // Has to be tested inside the loop, because isAverageCount rejects 0 and the question would be
    // repeated.
    if (count == 0) return {};
  } while (!isAverageCount(count));
  return takeAveragedWaveform(program, count);
}

Outcome takeAveragedWaveform(Program& program, std::int16_t count) {
  const AcquiredFactors kept = keepFactors(program.state);
  Outcome outcome = queryScaleFactors(program);
  // For 16 this is " 16": the message needs the blank, and substr(1) drops it to give "DIG SA,16".
  const std::string countText = formatInteger(count);  // leading blank
  printText(program.console, "Reading a 512 point waveform averaged" + countText + " times");
  const bool blockRead = outcome.note(
      readWaveformBlock(program, "MODE DIG;DIG SA," + countText.substr(1) + ";READ SA"));
  // The block holds sums, so the count is the divisor: 64 records at 511 add up to 32704, which
  // still fits 16 bits, and return to 511.
  finishAcquisition(program, kept, count, {AcquisitionKind::averaged, count, 0, {}}, blockRead);
  // Sent after a failed read as well.
  outcome.note(sendCommand(program, "XYZ SA"));
  return outcome;
}

}  // namespace dq
