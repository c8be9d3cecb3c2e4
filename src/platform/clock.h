#pragma once
// The time sources of the program: the local time of day and a monotonic clock for waits.

namespace dq {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since local midnight, in hundredths: (h*60+m)*60+s+hundredths/100.
  virtual float secondsSinceMidnight() = 0;
  // Seconds on a clock that never goes back (for the length of waits).
  virtual double monotonicSeconds() = 0;
  // Sleeps for the given seconds (a manual clock just moves on).
  virtual void sleep(double seconds) = 0;
};

// A clock that moves only when slept or advanced: for tests and instant simulations.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(double startSecondsSinceMidnight = 36000.0)
      : startOfDay_(startSecondsSinceMidnight) {}
  float secondsSinceMidnight() override;
  double monotonicSeconds() override { return elapsed_; }
  void sleep(double seconds) override { advance(seconds); }
  void advance(double seconds) {
    if (seconds > 0) elapsed_ += seconds;
  }

 private:
  double startOfDay_;
  double elapsed_ = 0.0;
};

// The host's clocks: the local time of day, CLOCK_MONOTONIC, nanosleep.
class SystemClock final : public Clock {
 public:
  float secondsSinceMidnight() override;
  double monotonicSeconds() override;
  void sleep(double seconds) override;
};

}  // namespace dq
