/*
 * Checks the conversion of raw scale factors into display units and steps, and the decision to
 * refuse or run the graph. The GraphScales tests call computeGraphScales directly. The
 * PrepareGraphTest ones set up a ProgramState, queue key presses on the scripted console and only
 * then call prepareGraph, which consumes those keys before it returns. Results are read back from
 * the screen rows, the screen mode and the last key stored in the state.
 */
#include "display/graph_preparation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "console/console.h"
#include "display/graph_fixture.h"
#include "gpib/backends.h"
#include "platform/unexpected_error.h"
#include "support/scripted_console.h"

namespace dq {
namespace {

struct VerticalCase {
  float verticalScale;
  const char* unit;
  double voltsPerCount;
  double voltStep;
};

// The prefix follows the factor times 1000, not the factor itself: 0.00015625 gives 0.15625, which
// takes "m", so voltsPerCount becomes 0.15625 mV.
TEST(GraphScales, VerticalFactorTakesThePrefixOfAThousandTimesTheFactor) {
  const VerticalCase cases[] = {
      {0.015625f, "V", 0.015625, 1e-5},
      {static_cast<float>(0.00015625), "mV", 0.15625, 1e-4},
      {static_cast<float>(0.001), "mV", 1, 0.001},
      {0.5f, "V", 0.5, 1e-3},  // k = 0: a step of one thousandth of a volt
  };
  for (const VerticalCase& c : cases) {
    const GraphScales s = computeGraphScales(c.verticalScale, 1e-6, -1);
    EXPECT_EQ(s.voltUnit, c.unit) << c.verticalScale;
    EXPECT_DOUBLE_EQ(s.voltsPerCount, c.voltsPerCount) << c.verticalScale;
    EXPECT_DOUBLE_EQ(s.voltStep, c.voltStep) << c.verticalScale;
  }
}

TEST(GraphScales, TimeFactorOfA200MicrosecondTimebase) {
  const GraphScales s = computeGraphScales(0.015625f, test::kSecondsPerPoint200us, -1);
  EXPECT_EQ(s.timeUnit, "mSec");
  // 200e-6 / 51.20000076 is about 3.90624994e-6 s, or 0.00390624994 ms: inside the tolerance, yet
  // about 6e-11 short of the round figure.
  EXPECT_NEAR(s.secondsPerPoint, 0.00390625, 5e-10);
  EXPECT_NE(s.secondsPerPoint, 0.00390625);  // the factor is not rounded to its digits
  EXPECT_NEAR(s.timeStep, 1e-5, 1e-15);
  // Further time units.
  EXPECT_EQ(computeGraphScales(1, 2e-12, -1).timeUnit, "nSec");
  EXPECT_EQ(computeGraphScales(1, 2e-6, -1).timeUnit, "mSec");  // 2e-3 takes "m"
  // 2e-7 times 1000 is 2e-4, which takes "u", although ten times that still takes "m".
  EXPECT_EQ(computeGraphScales(1, 2e-7, -1).timeUnit, "uSec");
  EXPECT_EQ(computeGraphScales(1, 0.01, -1).timeUnit, "Sec");
}

TEST(GraphScales, GroundLevelOnlyWhenTheReferenceIsInUse) {
  struct Case {
    std::int16_t reference;
    bool inUse;
    std::int16_t level;
  };
  // Zero is a valid ground, so groundInUse tells it apart from a negative reference, whose level
  // is also 0. A reference of 700 is kept unclamped.
  for (const Case& c : {Case{-1, false, 0}, Case{-2, false, 0}, Case{-32768, false, 0},
                        Case{0, true, 0}, Case{256, true, 256}, Case{700, true, 700}}) {
    const GraphScales s = computeGraphScales(0.015625f, 1e-6, c.reference);
    EXPECT_EQ(s.groundInUse, c.inUse) << c.reference;
    EXPECT_EQ(s.groundLevel, c.level) << c.reference;
  }
}

TEST(GraphScales, AFactorOfZeroOrLessIsIllegalFunctionCall) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN needs its own case because a plain "<= 0" comparison is false for it.
  for (auto [v, h] : {std::pair<float, double>{0.0f, 1e-6},
                      {-0.5f, 1e-6},
                      {0.015625f, 0.0},
                      {0.015625f, -1e-6},
                      {0.015625f, nan}}) {
    try {
      computeGraphScales(v, h, -1);
      ADD_FAILURE() << v << " " << h;
    } catch (const UnexpectedError& e) {
      EXPECT_EQ(e.errorNumber, error::illegalFunctionCall);
    }
  }
}

// Members are initialised in declaration order, so driver and state must stay above program, which
// is built from them.
struct PrepareGraphTest : ::testing::Test {
  testing::ScriptedConsole sc;
  std::unique_ptr<GpibDriver> driver = makeNoneDriver();
  ProgramState state;
  Program program{state, sc.console, *driver};
};

TEST_F(PrepareGraphTest, RefusesBeforeAnyAcquisition) {
  // Any key ends the prompt, not just the space bar, and it ends up in lastKey.
  sc.presenter.arrive({"x"});
  prepareGraph(program);
  const auto rows = sc.rows();
  EXPECT_EQ(rows[1], "No waveforms acquired yet");
  EXPECT_EQ(rows[2], "Press <Space Bar> to continue");
  EXPECT_EQ(sc.console.screen.mode, ScreenMode::text);
  EXPECT_EQ(state.lastKey, "x");
}

TEST_F(PrepareGraphTest, AZeroScaleFactorEndsInError5BeforeTheGraph) {
  state.waveformAcquired = true;
  state.verticalScale = 0.015625f;
  state.horizontalScale = 0;  // a failed scale-factor query
  try {
    prepareGraph(program);
    ADD_FAILURE();
  } catch (const UnexpectedError& e) {
    EXPECT_EQ(e.errorNumber, 5);
  }
  EXPECT_EQ(sc.row(1), "");  // nothing shown
}

TEST_F(PrepareGraphTest, RunsTheGraphOnTheWaveformInMemory) {
  state.waveformAcquired = true;
  state.verticalScale = 0.015625f;
  state.horizontalScale = test::kSecondsPerPoint200us;
  state.groundReference = -1;
  state.waveform.fill(100);
  sc.presenter.arrive({" "});
  // The first key leaves the key help; this one ends the cursor loop, which runs until Enter or
  // Esc.
  sc.presenter.arrive({"\r"});
  prepareGraph(program);
  EXPECT_EQ(sc.console.screen.mode, ScreenMode::graphics);
  EXPECT_EQ(sc.row(1).substr(0, 1), "V");
  EXPECT_EQ(sc.row(25).substr(72), "mSec");
  EXPECT_EQ(state.lastKey, "\r");
}

}  // namespace
}  // namespace dq
