#pragma once
// The GPIB driver of the built-in simulator: the simulated DQ2270 on a bus of its own.
// "ZARDEV1" is the one device it knows, on board 0 at the scenario's primary address.
// Transfers behave as a real driver's do: a write with no listener fails with ENOL, a read
// or poll with no answer waits the transfer timeout on the clock and fails with TIMO and
// EABO, a read stops at the end of a message (END) or when the buffer is full.
#include <memory>

#include "gpib/driver.h"
#include "sim/scenario.h"
#include "sim/sim_clock.h"
#include "sim/sim_instrument.h"

namespace dq {

inline constexpr int kSimDescriptor = 1;
inline constexpr std::int16_t kSimLinkErrno = 104;  // ECONNRESET, after the link drops

class SimDriver final : public GpibDriver {
 public:
  // On the host's clock.
  explicit SimDriver(const SimScenario& scenario);
  // On the given clock, which must outlive the driver (tests pass a ManualSimClock).
  SimDriver(const SimScenario& scenario, SimClock& clock);

  int ibfind(std::string_view name) override;
  void ibpad(int ud, int primaryAddress) override;
  void ibsad(int ud, int secondaryAddress) override;
  void ibclr(int ud) override;
  void ibwrt(int ud, std::string_view data) override;
  void ibrd(int ud, std::span<char> buffer) override;
  void ibrsp(int ud, std::int16_t& statusByte) override;

  SimInstrument& instrument() { return instrument_; }
  int primaryAddress() const { return primaryAddress_; }
  int secondaryAddress() const { return secondaryAddress_; }

 private:
  bool usable(int ud);  // sets the failure status words when not
  void succeed(std::uint16_t extra = 0);
  void fail(std::uint16_t bits, std::int16_t error, std::int16_t count);
  void timeOut();
  // The program's stop ended the wait under way: a failure as of a timed-out call.
  void stopped();
  std::optional<int> listener() const;

  std::unique_ptr<RealSimClock> ownClock_;
  SimClock* clock_;
  SimInstrument instrument_;
  bool open_ = false;
  int primaryAddress_ = 0;
  int secondaryAddress_ = 0;
};

std::unique_ptr<GpibDriver> makeSimDriver(SimScenario scenario);
std::unique_ptr<GpibDriver> makeSimDriver(SimScenario scenario, SimClock& clock);

}  // namespace dq
