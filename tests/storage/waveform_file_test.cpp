// The scale factors a waveform record may have: every record inside the limits draws
// (the graph, its readouts, the cursors at both ends, a zoom), at the limits and at every
// power of ten between them, and just outside them the record is refused.
#include "storage/waveform_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "display/graph_cursors.h"
#include "display/graph_preparation.h"
#include "display/graph_screen.h"
#include "platform/keys.h"
#include "platform/unexpected_error.h"
#include "support/scripted_console.h"

namespace dq {
namespace {

// Draws the record as the graph does and walks its cursors and zoom; false when that
// ends in an unexpected error.
bool draws(float voltsPerCount, double secondsPerPoint, std::int16_t ground) {
  testing::ScriptedConsole sc;
  RawWaveform waveform{};
  for (std::size_t i = 0; i < waveform.size(); ++i) {
    waveform[i] = static_cast<std::int16_t>(i % 3 == 0 ? 32767 : i % 3 == 1 ? -32768 : 0);
  }
  PlotMode plotMode = PlotMode::vectors;
  int measurementStrip = 1;
  std::string lastKey;
  try {
    const GraphScales scales = computeGraphScales(voltsPerCount, secondsPerPoint, ground);
    Graph graph(sc.console, waveform, scales,
                measuredRecord(waveform, voltsPerCount, secondsPerPoint, ground), plotMode,
                measurementStrip, lastKey);
    openGraphScreen(graph);
    redrawGraph(graph);
    // The measurement strips too, at every step.
    const std::string end = extendedKey(scan::end), home = extendedKey(scan::home);
    sc.presenter.arrive({end});
    sc.presenter.arrive({extendedKey(scan::f2), home});
    sc.presenter.arrive({"m", extendedKey(scan::right)});
    sc.presenter.arrive({"z", end});
    sc.presenter.arrive({"w", extendedKey(scan::pageDown), "\r"});
    runCursorLoop(graph);
  } catch (const UnexpectedError&) {
    return false;
  }
  return true;
}

TEST(WaveformFile, EveryRecordInsideTheScaleLimitsDraws) {
  std::vector<float> volts = {kLeastVoltsPerCount, kMostVoltsPerCount};
  for (int e = -60; e <= 40; ++e) {
    const float v = static_cast<float>(std::pow(10.0, e));
    if (v >= kLeastVoltsPerCount && v <= kMostVoltsPerCount) volts.push_back(v);
  }
  std::vector<double> seconds = {kLeastSecondsPerPoint, kMostSecondsPerPoint};
  for (int e = -320; e <= 308; ++e) {
    const double s = std::pow(10.0, e);
    if (s >= kLeastSecondsPerPoint && s <= kMostSecondsPerPoint) seconds.push_back(s);
  }
  for (float v : volts) {
    for (double s : seconds) {
      for (std::int16_t ground : {std::int16_t{-1}, std::int16_t{0}, std::int16_t{32767}}) {
        EXPECT_TRUE(draws(v, s, ground)) << v << " V, " << s << " s, ground " << ground;
        EXPECT_EQ(scaleFactorProblem(v, s), "");
      }
    }
  }
}

TEST(WaveformFile, ScaleFactorsOutsideTheLimitsAreRefused) {
  const float goodVolts = 0.00078125f;
  const double goodSeconds = 3.90625e-06;
  EXPECT_EQ(scaleFactorProblem(goodVolts, goodSeconds), "");
  const float beyondVolts = std::nextafter(kMostVoltsPerCount, 2 * kMostVoltsPerCount);
  for (float v : {0.0f, -0.00078125f, std::nextafter(kLeastVoltsPerCount, 0.0f), beyondVolts,
                  std::nanf(""), HUGE_VALF}) {
    EXPECT_NE(scaleFactorProblem(v, goodSeconds), "") << v;
  }
  const double beyond = std::nextafter(kMostSecondsPerPoint, 2 * kMostSecondsPerPoint);
  for (double s :
       {0.0, -1e-6, std::nextafter(kLeastSecondsPerPoint, 0.0), beyond, 1e308, std::nan("")}) {
    EXPECT_NE(scaleFactorProblem(goodVolts, s), "") << s;
  }
  EXPECT_EQ(scaleFactorProblem(0.0f, goodSeconds),
            "volts_per_count 0 is outside 1e-12 to 1e+06, the factors a record can have");
}

}  // namespace
}  // namespace dq
