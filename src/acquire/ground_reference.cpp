#include "acquire/ground_reference.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "acquire/acquisition.h"
#include "acquire/waveform_block.h"
#include "console/console.h"
#include "console/number_text.h"
#include "console/prompts.h"
#include "session/transfer.h"

namespace dq {
namespace {

constexpr std::size_t kAnswerLength = 20;
constexpr int kFirstGroundSample = 1;
constexpr int kGroundSamples = 20;

std::string withoutTrailingBlanks(std::string text) {
  const std::size_t last = text.find_last_not_of(' ');
  text.erase(last == std::string::npos ? 0 : last + 1);
  return text;
}

// A setting of a plug-in as it was before the ground record, and whether the change for
// the record went through.
struct SwitchedSetting {
  std::optional<std::string> previous;  // trimmed; nothing when it could not be read
  bool changed = false;
};

// Asks the unit for one of its settings and then changes it. A setting that could not be
// read is left untouched, so that there is nothing to put back.
SwitchedSetting switchSetting(Program& program, InstrumentUnit unit, std::string_view query,
                              std::string_view change, Outcome& outcome) {
  selectUnit(program, unit, program.state.secondaryAddress);
  std::string answer(kAnswerLength, ' ');
  outcome.note(sendCommand(program, query));
  if (!outcome.note(readResponse(program, answer))) return {};
  const bool changed = outcome.note(sendCommand(program, change));
  return {withoutTrailingBlanks(answer), changed};
}

void restoreSetting(Program& program, InstrumentUnit unit, const std::string& previous,
                    Outcome& outcome) {
  selectUnit(program, unit, program.state.secondaryAddress);
  outcome.note(sendCommand(program, previous));
}

// Takes the ground record and returns the main answer that the closing command starts
// with (20 characters, trailing blanks kept).
std::string measureGround(Program& program, Outcome& outcome) {
  ProgramState& state = program.state;
  printLine(program.console, "");
  printText(program.console, "Reading ground reference.....");

  const SwitchedSetting coupling =
      switchSetting(program, InstrumentUnit::vertical, "CPL?", "CPL GND", outcome);
  const SwitchedSetting mode =
      switchSetting(program, InstrumentUnit::timebase, "MOD?", "MOD PPA", outcome);
  delaySeconds(program.console, 0.5f);

  selectUnit(program, InstrumentUnit::mainframe, state.secondaryAddress);
  std::string mainAnswer(kAnswerLength, ' ');
  outcome.note(sendCommand(program, "MAI?"));
  outcome.note(readResponse(program, mainAnswer));

  // The ground record replaces the waveform in memory as it is, not halved.
  const bool recordRead = outcome.note(readWaveformBlock(program, kAtcCommand));
  if (recordRead) {
    program.waveformOrigin = {AcquisitionKind::groundRecord, 0, utcMilliseconds(program.console),
                              program.backend};
  }
  // A level is only taken from a record made with both plug-ins switched to ground.
  if (coupling.changed && mode.changed && recordRead) {
    state.groundReference = groundLevel(state.waveform);
  }
  if (recordRead && program.recordRead) program.recordRead(program);

  if (coupling.previous) {
    restoreSetting(program, InstrumentUnit::vertical, *coupling.previous, outcome);
  }
  if (mode.previous) restoreSetting(program, InstrumentUnit::timebase, *mode.previous, outcome);
  delaySeconds(program.console, 1.0f);
  selectUnit(program, InstrumentUnit::mainframe, state.secondaryAddress);
  return mainAnswer;
}

}  // namespace

std::int16_t groundLevel(const RawWaveform& record) {
  // 20 samples of up to 16 bits each need more than 16 bits for their sum.
  std::int32_t sum = 0;
  for (int k = kFirstGroundSample; k < kFirstGroundSample + kGroundSamples; ++k) {
    sum += record[static_cast<std::size_t>(k)];
  }
  const std::int16_t mean = roundToInteger(static_cast<double>(sum) / kGroundSamples);
  return roundToInteger(static_cast<double>(mean) / 2.0);
}

Outcome configureGroundReference(Program& program) {
  const std::string answer = promptYesNo(
      program.console, "Define & use a ground reference for all subsequent acquisitions");
  return setGroundReference(program, answer == "Y");
}

Outcome setGroundReference(Program& program, bool define) {
  Outcome outcome;
  std::string mainAnswer;
  if (define) {
    mainAnswer = measureGround(program, outcome);
  } else {
    program.state.groundReference = -1;
  }
  showMessageAndWait(program.console,
                     std::string("Ground reference is ") +
                         (program.state.groundReference == -1 ? "disabled" : "enabled"));
  outcome.note(sendCommand(program, mainAnswer + "MODE DIG;DIG DAT;ATC;XYZ ATC"));
  return outcome;
}

}  // namespace dq
