// The window's beep tone.
#include <gtest/gtest.h>

#ifdef DQ_HAVE_WINDOW
#include <algorithm>
#include <cstdlib>

#include "platform/window/window_tone.h"

namespace dq {
namespace {

TEST(WindowTone, LastsItsTimeAtEveryRateAndStartsAndEndsSilently) {
  for (int rate : {8000, 22050, 44100, 48000}) {
    const std::vector<std::int16_t> tone = beepTone(rate);
    ASSERT_EQ(tone.size(), static_cast<std::size_t>(rate) * kBeepMs / 1000) << rate;
    EXPECT_LE(std::abs(tone.front()), 50) << rate;  // faded in and out: no click
    EXPECT_LE(std::abs(tone.back()), 50) << rate;
    const auto [low, high] = std::minmax_element(tone.begin(), tone.end());
    EXPECT_GT(*high, 8000) << rate;  // loud enough to hear, far from clipping
    EXPECT_LT(*low, -8000) << rate;
    EXPECT_LT(*high, 16000) << rate;
    // The pitch: sign changes count two per period.
    int crossings = 0;
    for (std::size_t i = 1; i < tone.size(); ++i) {
      if ((tone[i - 1] < 0) != (tone[i] < 0)) ++crossings;
    }
    EXPECT_NEAR(crossings, 2 * kBeepHz * kBeepMs / 1000, 4) << rate;
  }
  EXPECT_TRUE(beepTone(0).empty());
}

}  // namespace
}  // namespace dq

#else
TEST(WindowTone, BuiltWithoutTheWindow) {
  GTEST_SKIP() << "built without SDL2";
}
#endif
