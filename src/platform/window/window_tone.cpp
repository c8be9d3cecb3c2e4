/*
 * Computes the whole beep in memory as a sine wave with a linear ramp at each end; a rate of zero
 * or less gives no samples.
 */
#include "platform/window/window_tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dq {

std::vector<std::int16_t> beepTone(int sampleRate) {
  if (sampleRate <= 0) return {};
  const int count = static_cast<int>(static_cast<long long>(sampleRate) * kBeepMs / 1000);
  // At 48000 Hz this is 240 of 9600 samples; the minimum of 1 avoids dividing by zero below 200
  // Hz.
  const int fade = std::max(1, sampleRate * 5 / 1000);
  constexpr double kAmplitude = 0.3 * 32767;
  std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double envelope =
        std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(count - 1 - i) / fade});
    const double phase = 2 * std::numbers::pi * kBeepHz * i / sampleRate;
    samples[static_cast<std::size_t>(i)] =
        static_cast<std::int16_t>(std::lround(kAmplitude * envelope * std::sin(phase)));
  }
  return samples;
}

}  // namespace dq
