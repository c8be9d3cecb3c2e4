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
};

// The host's clocks.
Clock& systemClock();

}  // namespace dq
