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

bool failed(const GpibDriver& driver) {
  return (driver.status.ibsta & ibsta::ERR) != 0;
}

void failBlock(Program& program) {
  program.state.transferStatus = TransferStatus::fail;
  reportGpibError(program, "GPIB error reading waveform, IBSTA=$");
}

}  // namespace

void swapSampleBytes(RawWaveform& waveform) {
  for (std::int16_t& sample : waveform) {
    const auto bits = static_cast<std::uint16_t>(sample);
    sample = static_cast<std::int16_t>(static_cast<std::uint16_t>((bits << 8) | (bits >> 8)));
  }
}

void readWaveformBlock(Program& program, std::string_view command) {
  ProgramState& state = program.state;
  GpibDriver& driver = program.driver;
  selectUnit(program, InstrumentUnit::mainframe, state.secondaryAddress);
  std::string header(kHeaderBytes, ' ');
  std::string trailer(kTrailerBytes, ' ');
  sendCommand(program, command);
  // The wait runs even after a failed write; a wait that ended without completion leaves
  // transferStatus at fail.
  const CompletionWait wait = pollUntilDone(program);
  if (state.transferStatus == TransferStatus::fail || wait != CompletionWait::completed) {
    return failBlock(program);
  }
  readResponse(program, header);
  if (failed(driver)) return failBlock(program);

  // The block is read into a copy so that a failed read leaves the waveform in memory as
  // it was. A data part that ends early is a failed read too, error or not: its samples
  // would otherwise be new ones followed by old ones.
  RawWaveform block = state.waveform;
  driver.ibrdi(state.deviceHandle, std::span<std::int16_t>(block), kDataBytes);
  if (failed(driver)) return failBlock(program);
  if (static_cast<std::size_t>(driver.status.ibcnt) < kDataBytes) {
    driver.cause = "The block's data ended after " + std::to_string(driver.status.ibcnt) +
                   " of its " + std::to_string(kDataBytes) + " bytes";
    return failBlock(program);
  }
  driver.ibrd(state.deviceHandle, std::span<char>(trailer.data(), trailer.size()));
  if (failed(driver)) return failBlock(program);
  swapSampleBytes(block);
  state.waveform = block;
  state.transferStatus = TransferStatus::pass;
}

}  // namespace dq
