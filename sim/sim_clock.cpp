/*
 * Keeps real time on CLOCK_MONOTONIC, so a deadline formed from now() can go to either sleep and
 * does not move when the wall clock is set.
 */
#include "sim/sim_clock.h"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace dq {

double RealSimClock::now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void RealSimClock::sleepUntil(double when) {
  if (!std::isfinite(when)) return;
  timespec target{};
  const double whole = std::floor(when);
  target.tv_sec = static_cast<time_t>(whole);
  target.tv_nsec = static_cast<long>((when - whole) * 1e9);
  if (target.tv_nsec >= 1'000'000'000L) target.tv_nsec = 999'999'999L;
  // The target is absolute, so a sleep broken by a signal resumes without growing longer.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &target, nullptr) == EINTR) {
  }
}

bool RealSimClock::sleepUntilUnlessStopped(double when, const Cancellation* stop) {
  if (stop == nullptr) {
    sleepUntil(when);
    return true;
  }
  if (!std::isfinite(when)) return !stop->active();
  return sleepUnlessCancelled(stop, when - now());
}

}  // namespace dq
