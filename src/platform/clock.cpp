#include "platform/clock.h"

#include <ctime>

namespace dq {
namespace {

class SystemClock final : public Clock {
 public:
  float secondsSinceMidnight() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const long hundredths = now.tv_nsec / 10'000'000;
    return static_cast<float>((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) +
           static_cast<float>(hundredths) / 100.0f;
  }
  double monotonicSeconds() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  }
};

}  // namespace

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace dq
