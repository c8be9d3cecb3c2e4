/*
 * Answers GPIB driver calls by moving bytes to and from the simulated instrument. Calls on a
 * descriptor pass usable() first, those that reach a unit then resolve the stored addresses with
 * listener(), and the outcome is left in the status words by succeed() or fail(). The driver and
 * its instrument share one clock, so a ready time can be compared with now(). A transfer asks how
 * many bytes the link still carries before it moves them.
 */
#include "sim/sim_driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

namespace dq {
namespace {

// A call on a descriptor that is not open fails as the calls of a missing driver do.
constexpr std::int16_t kBadDescriptorCount = 6;

// The count is 16 bits wide, so a transfer of 40000 bytes is reported as 32767.
std::int16_t countOf(std::size_t n) {
  return static_cast<std::int16_t>(std::min<std::size_t>(n, 32767));
}

}  // namespace

// Relies on the declaration order of the members: ownClock_, clock_, instrument_. Each initializer
// here uses the member before it.
SimDriver::SimDriver(const SimScenario& scenario)
    : ownClock_(std::make_unique<RealSimClock>()),
      clock_(ownClock_.get()),
      instrument_(makeSimInstrument(scenario, *clock_)) {}

SimDriver::SimDriver(const SimScenario& scenario, SimClock& clock)
    : clock_(&clock), instrument_(makeSimInstrument(scenario, clock)) {}

// Leaves iberr and ibcnt as they were; ibwrt and ibrd set their count after this call.
void SimDriver::succeed(std::uint16_t extra) {
  status.ibsta = ibsta::CMPL | extra;
  cause.clear();
}

void SimDriver::fail(std::uint16_t bits, std::int16_t error, std::int16_t count) {
  status.ibsta = static_cast<std::uint16_t>(ibsta::ERR | bits);
  status.iberr = error;
  status.ibcnt = count;
  cause.clear();
}

void SimDriver::stopped() {
  fail(ibsta::TIMO, iberr::EABO, 0);
  cause = "The call was ended by the program's stop";
}

// Waits out the whole limit even when it is already known that nothing will come. The cause is set
// last because fail() clears it.
void SimDriver::timeOut() {
  const double seconds = instrument_.scenario.timing.transferTimeoutSeconds;
  if (!clock_->sleepUntilUnlessStopped(clock_->now() + seconds, stop_)) return stopped();
  fail(ibsta::TIMO, iberr::EABO, 0);
  char limit[32];
  std::snprintf(limit, sizeof limit, "%g", seconds);
  cause = std::string("No answer from the DQ2270 within ") + limit + " s";
}

bool SimDriver::usable(int ud) {
  if (!open_ || ud != kSimDescriptor) {
    fail(0, iberr::EDVR, kBadDescriptorCount);
    return false;
  }
  if (instrument_.linkDropped) {
    fail(0, iberr::EDVR, kSimLinkErrno);
    return false;
  }
  return true;
}

// Looked up afresh on each call, so ibpad and ibsad take effect at once. After ibfind the
// secondary address is 0, which matches no unit until ibsad picks 96, 97 or 98.
std::optional<int> SimDriver::listener() const {
  return simUnitAt(instrument_, primaryAddress_, secondaryAddress_);
}

int SimDriver::ibfind(std::string_view name) {
  if (name != kDeviceName) {
    fail(0, iberr::EDVR, ENOENT);
    return -1;
  }
  // A second ibfind returns the open descriptor with the device's configured addresses
  // and brings a dropped link back.
  open_ = true;
  primaryAddress_ = instrument_.scenario.primaryAddress;
  secondaryAddress_ = 0;
  simReconnectLink(instrument_);
  succeed();
  return kSimDescriptor;
}

void SimDriver::ibpad(int ud, int primaryAddress) {
  if (!usable(ud)) return;
  // Passing the current count back leaves ibcnt unchanged by a refused address.
  if (primaryAddress < 0 || primaryAddress > 30) return fail(0, iberr::EARG, status.ibcnt);
  primaryAddress_ = primaryAddress;
  succeed();
}

void SimDriver::ibsad(int ud, int secondaryAddress) {
  if (!usable(ud)) return;
  if (secondaryAddress != 0 && (secondaryAddress < 96 || secondaryAddress > 126)) {
    return fail(0, iberr::EARG, status.ibcnt);
  }
  secondaryAddress_ = secondaryAddress;
  succeed();
}

void SimDriver::ibclr(int ud) {
  if (!usable(ud)) return;
  if (!listener()) return fail(0, iberr::ENOL, 0);
  simDeviceClear(instrument_);
  succeed();
}

void SimDriver::ibwrt(int ud, std::string_view data) {
  if (!usable(ud)) return;
  const std::optional<int> unit = listener();
  if (!unit) return fail(0, iberr::ENOL, 0);
  const std::int64_t left = simLinkBytesLeft(instrument_);
  // With 10 bytes left and 25 to write, the first 10 arrive without EOI and the link drops. A
  // write of exactly 10 still succeeds, and the next one fails.
  if (left < static_cast<std::int64_t>(data.size())) {
    simReceive(instrument_, *unit, data.substr(0, static_cast<std::size_t>(left)), false);
    simCarryLinkBytes(instrument_, left);
    simDropLink(instrument_);
    return fail(0, iberr::EDVR, kSimLinkErrno);
  }
  simReceive(instrument_, *unit, data, true);
  simCarryLinkBytes(instrument_, static_cast<std::int64_t>(data.size()));
  succeed();
  status.ibcnt = countOf(data.size());
}

void SimDriver::ibrd(int ud, std::span<char> buffer) {
  if (!usable(ud)) return;
  const std::optional<int> unit = listener();
  if (!unit) return timeOut();
  if (buffer.empty()) {
    succeed();
    status.ibcnt = 0;
    return;
  }
  // Asked first, so that an answer already waiting (ready at the instrument's "now") is
  // not taken for one that is still to come.
  const std::optional<double> ready = simOutputReadyAt(instrument_, *unit);
  const double now = clock_->now();
  // An operation that ends after the limit is not cancelled by this timeout; a later read can
  // still collect its block.
  if (!ready || *ready > now + instrument_.scenario.timing.transferTimeoutSeconds) {
    return timeOut();
  }
  if (*ready > now && !clock_->sleepUntilUnlessStopped(*ready, stop_)) return stopped();
  const std::int64_t left = simLinkBytesLeft(instrument_);
  const bool limited = left < static_cast<std::int64_t>(buffer.size());
  if (limited) buffer = buffer.first(static_cast<std::size_t>(left));
  const SimTalk talk = simTalk(instrument_, *unit, buffer);
  simCarryLinkBytes(instrument_, static_cast<std::int64_t>(talk.count));
  // An answer that ends exactly on the last byte the link carries is a success; the link drops
  // only when more of the message was left.
  if (limited && !talk.end) {
    simDropLink(instrument_);
    return fail(0, iberr::EDVR, kSimLinkErrno);
  }
  succeed(talk.end ? ibsta::END : 0);
  status.ibcnt = countOf(talk.count);
}

void SimDriver::ibrsp(int ud, std::int16_t& statusByte) {
  if (!usable(ud)) return;
  const std::optional<int> unit = listener();
  if (!unit) return timeOut();
  if (simLinkBytesLeft(instrument_) < 1) {
    simDropLink(instrument_);
    return fail(0, iberr::EDVR, kSimLinkErrno);
  }
  simCarryLinkBytes(instrument_, 1);
  statusByte = simSerialPoll(instrument_, *unit);
  succeed();
}

std::unique_ptr<GpibDriver> makeSimDriver(SimScenario scenario) {
  return std::make_unique<SimDriver>(scenario);
}

std::unique_ptr<GpibDriver> makeSimDriver(SimScenario scenario, SimClock& clock) {
  return std::make_unique<SimDriver>(scenario, clock);
}

}  // namespace dq
