/*
 * Reads the host's clocks afresh on each call; the manual clock instead derives its day and
 * calendar times from one start plus the elapsed seconds, so they move together.
 */
#include "platform/clock.h"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace dq {

float SystemClock::secondsSinceMidnight() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // Integer division cuts rather than rounds: 999,999,999 ns gives 99, never 100.
  const long hundredths = now.tv_nsec / 10'000'000;
  return static_cast<float>((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) +
         static_cast<float>(hundredths) / 100.0f;
}

std::int64_t SystemClock::utcSeconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

std::int64_t SystemClock::utcMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

double SystemClock::monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void SystemClock::sleep(double seconds) {
  // Written this way round, the test turns away NaN too.
  if (!(seconds > 0)) return;
  timespec left{};
  left.tv_sec = static_cast<time_t>(seconds);
  left.tv_nsec = static_cast<long>((seconds - static_cast<double>(left.tv_sec)) * 1e9);
  // nanosleep writes the unslept time back into left, so an interrupted sleep goes on with the
  // remainder.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

float ManualClock::secondsSinceMidnight() {
  // The time of day in whole hundredths, going back to 0 at midnight like the real clock.
  const double now = std::fmod(startOfDay_ + elapsed_, 86400.0);
  // A start of 86390 with 15.257 elapsed wraps to 5.257 and is cut to 5.25.
  return static_cast<float>(std::floor(now * 100.0) / 100.0);
}

std::int64_t ManualClock::utcSeconds() {
  return kFirstDay + static_cast<std::int64_t>(std::floor(startOfDay_ + elapsed_));
}

std::int64_t ManualClock::utcMilliseconds() {
  return kFirstDay * 1000 + static_cast<std::int64_t>(std::floor((startOfDay_ + elapsed_) * 1000));
}

}  // namespace dq
