#include "acquire/waveform_block.h"

#include <cstdint>
#include <span>
#include <string>

#include "gpib/driver.h"
#include "session/completion_poll.h"
#include "session/transfer.h"

namespace dq {
namespace {

// The data bytes land in the samples' storage in arrival order, the first of each pair in
// the low-order byte (ibrdi), and the swap then puts the high-order byte first.
constexpr std::size_t kDataBytes = kWaveformPoints * sizeof(std::int16_t);
constexpr std::size_t kHeaderBytes = 3;
constexpr std::size_t kTrailerBytes = 4;

bool failed(const StatusWords& call) {
  return (call.ibsta & ibsta::ERR) != 0;
}

// The block's own error line, after whatever the steps before reported.
Outcome failBlock(Program& program, Outcome outcome) {
  program.state.transferStatus = TransferStatus::fail;
  outcome.note(reportGpibError(program, "GPIB error reading waveform, IBSTA=$"));
  return outcome;
}

}  // namespace

void swapSampleBytes(RawWaveform& waveform) {
  for (std::int16_t& sample : waveform) {
    const auto bits = static_cast<std::uint16_t>(sample);
    sample = static_cast<std::int16_t>(static_cast<std::uint16_t>((bits << 8) | (bits >> 8)));
  }
}

Outcome readWaveformBlock(Program& program, std::string_view command) {
  ProgramState& state = program.state;
  GpibDriver& driver = program.driver;
  Outcome outcome;
  selectUnit(program, InstrumentUnit::mainframe, state.secondaryAddress);
  std::string header(kHeaderBytes, ' ');
  std::string trailer(kTrailerBytes, ' ');
  const bool written = outcome.note(sendCommand(program, command));
  // The wait runs even after a failed write.
  const bool completed = outcome.note(pollUntilDone(program).transfer);
  if (!written || !completed) return failBlock(program, outcome);
  if (!outcome.note(readResponse(program, header))) return failBlock(program, outcome);

  // The block is read into a copy so that a failed read leaves the waveform in memory as
  // it was. A data part that ends early is a failed read too, error or not: its samples
  // would otherwise be new ones followed by old ones.
  RawWaveform block = state.waveform;
  driver.ibrdi(state.deviceHandle, std::span<std::int16_t>(block), kDataBytes);
  const StatusWords data = noteCall(program, CallKind::transfer);
  if (failed(data)) return failBlock(program, outcome);
  if (static_cast<std::size_t>(data.ibcnt) < kDataBytes) {
    state.heldCause = "The block's data ended after " + std::to_string(data.ibcnt) + " of its " +
                      std::to_string(kDataBytes) + " bytes";
    return failBlock(program, outcome);
  }
  driver.ibrd(state.deviceHandle, std::span<char>(trailer.data(), trailer.size()));
  if (failed(noteCall(program, CallKind::transfer))) return failBlock(program, outcome);
  swapSampleBytes(block);
  state.waveform = block;
  state.transferStatus = TransferStatus::pass;
  return outcome;
}

}  // namespace dq
