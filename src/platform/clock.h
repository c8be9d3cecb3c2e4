#pragma once
// The time sources of the program: the local time of day, the calendar time (UTC) and a
// monotonic clock for waits.
#include <cstdint>

namespace dq {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since local midnight, in hundredths: (h*60+m)*60+s+hundredths/100.
  virtual float secondsSinceMidnight() = 0;
  // Whole seconds since 1970-01-01T00:00:00Z (the calendar time, for time stamps).
  virtual std::int64_t utcSeconds() = 0;
  // Milliseconds since 1970-01-01T00:00:00Z (time stamps of records).
  virtual std::int64_t utcMilliseconds() = 0;
  // Seconds on a clock that never goes back (for the length of waits).
  virtual double monotonicSeconds() = 0;
  // Sleeps for the given seconds (a manual clock just moves on).
  virtual void sleep(double seconds) = 0;
};

// A clock that moves only when slept or advanced: for tests and instant simulations. Its
// calendar day is 2026-01-01 (UTC), its time of day the start given, as UTC too.
class ManualClock final : public Clock {
 public:
  static constexpr std::int64_t kFirstDay = 1767225600;  // 2026-01-01T00:00:00Z
  explicit ManualClock(double startSecondsSinceMidnight = 36000.0)
      : startOfDay_(startSecondsSinceMidnight) {}
  float secondsSinceMidnight() override;
  std::int64_t utcSeconds() override;
  std::int64_t utcMilliseconds() override;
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
  std::int64_t utcSeconds() override;
  std::int64_t utcMilliseconds() override;
  double monotonicSeconds() override;
  void sleep(double seconds) override;
};

}  // namespace dq
