#pragma once
// The time source of the simulated instrument: when operations finish and how long a
// transfer waits. The real clock sleeps in the kernel; the manual clock (for tests) jumps
// forward on every sleep, so that waits of seconds take no time at all.

#include "platform/signals/cancellation.h"

namespace dq {

class SimClock {
 public:
  virtual ~SimClock() = default;
  // Seconds on a clock that never goes back.
  virtual double now() = 0;
  // Returns once now() >= when (at once if that time has passed).
  virtual void sleepUntil(double when) = 0;
  // The same, or less when the program's stop is active or becomes so (null: none comes);
  // false when the stop ended it.
  virtual bool sleepUntilUnlessStopped(double when, const Cancellation* stop) {
    if (stop != nullptr && stop->active()) return false;
    sleepUntil(when);
    return true;
  }
};

// The host's monotonic clock; sleepUntil uses nanosleep.
class RealSimClock final : public SimClock {
 public:
  double now() override;
  void sleepUntil(double when) override;
  bool sleepUntilUnlessStopped(double when, const Cancellation* stop) override;
};

// A clock that moves only when told to or when something sleeps on it.
class ManualSimClock final : public SimClock {
 public:
  explicit ManualSimClock(double start = 1000.0) : time_(start) {}
  double now() override { return time_; }
  void sleepUntil(double when) override {
    if (when > time_) time_ = when;
    ++sleeps_;
  }
  void advance(double seconds) { time_ += seconds; }
  // How many sleeps were asked for (tests check that a timeout waited).
  int sleeps() const { return sleeps_; }

 private:
  double time_;
  int sleeps_ = 0;
};

}  // namespace dq
