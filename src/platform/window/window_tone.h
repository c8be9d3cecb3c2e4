#pragma once
// The beep of the window: a short tone as signed 16-bit mono samples.
#include <cstdint>
#include <vector>

namespace dq {

inline constexpr int kBeepHz = 800;
inline constexpr int kBeepMs = 200;

// The samples of the beep at the given sample rate, faded in and out over a few
// milliseconds so that it does not click.
std::vector<std::int16_t> beepTone(int sampleRate);

}  // namespace dq
