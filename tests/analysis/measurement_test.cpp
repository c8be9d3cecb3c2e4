#include "analysis/measurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/measurement_items.h"
#include "platform/unexpected_error.h"

namespace dq {
namespace {

constexpr int kPoints = 512;
using Counts = std::vector<std::int16_t>;

Counts record(const std::function<int(int)>& countsAt) {
  Counts counts(kPoints);
  for (int i = 0; i < kPoints; ++i) counts[i] = static_cast<std::int16_t>(countsAt(i));
  return counts;
}

// A trapezoid between low and high: low until start, then up in `ramp` equal steps, high
// for `top` points, down in `ramp` steps, low again; repeated every `repeat` points.
int trapezoid(int i, int low, int high, int start, int ramp, int top, int repeat) {
  const int x = ((i - start) % repeat + repeat) % repeat;
  const int step = (high - low) / ramp;
  if (x < ramp) return low + step * x;
  if (x < ramp + top) return high;
  if (x < 2 * ramp + top) return high - step * (x - ramp - top);
  return low;
}

// Straight lines through the corners (point, counts), in whole counts; the last level
// holds to the end.
Counts polyline(const std::vector<std::pair<int, int>>& corners) {
  return record([&](int i) {
    for (std::size_t k = 1; k < corners.size(); ++k) {
      const auto [x0, y0] = corners[k - 1];
      const auto [x1, y1] = corners[k];
      if (i <= x1) return y0 + (y1 - y0) * (i - x0) / (x1 - x0);
    }
    return corners.back().second;
  });
}

// A small fixed noise of -2 to +2 counts.
int noise(int i) {
  std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761u + 12345u;
  x ^= x >> 13;
  x *= 0x5bd1e995u;
  x ^= x >> 15;
  return static_cast<int>(x % 5) - 2;
}

struct Case {
  std::string name;
  Counts counts;
  float verticalScale;
  double secondsPerPoint;
  std::int16_t groundReference;
  double voltsPerCount;  // the factor as the file's volts column uses it
  int first;
  int last;
  // What the signal's shape gives, worked out from how it was made; times in points.
  int risingEdges;
  int fallingEdges;
  std::optional<double> risePoints;
  std::optional<double> fallPoints;
  std::optional<double> periodPoints;
  double timeTolerance;  // relative
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The figures of the levels straight from their definitions, summed at long double.
struct LevelFigures {
  double min, max, mean, rms, acRms, area;
};
LevelFigures levelFigures(const Case& c) {
  const int zero = c.groundReference > 0 ? c.groundReference : 0;
  std::vector<long double> v;
  for (int i = c.first; i <= c.last; ++i) {
    v.push_back(static_cast<long double>(c.counts[i] - zero) * c.voltsPerCount);
  }
  const long double n = static_cast<long double>(v.size());
  long double lowest = v[0], highest = v[0], sum = 0, squares = 0;
  for (const long double x : v) {
    lowest = std::min(lowest, x);
    highest = std::max(highest, x);
    sum += x;
    squares += x * x;
  }
  const long double mean = sum / n;
  long double deviations = 0;
  for (const long double x : v) deviations += (x - mean) * (x - mean);
  long double area = 0;
  for (std::size_t i = 1; i < v.size(); ++i) area += (v[i - 1] + v[i]) / 2;
  return {static_cast<double>(lowest),
          static_cast<double>(highest),
          static_cast<double>(mean),
          static_cast<double>(std::sqrt(squares / n)),
          static_cast<double>(std::sqrt(deviations / n)),
          static_cast<double>(area * c.secondsPerPoint)};
}

std::vector<Case> cases() {
  const double us = 1e-6;
  std::vector<Case> list;
  // 32 points at 100 counts, 32 at 300, from point 0; steps within one point.
  const Counts square = record([](int i) { return (i / 32) % 2 == 0 ? 100 : 300; });
  list.push_back({"square_whole", square, 0.01f, us, -1, 0.01, 0, 511, 8, 7, 0.8, 0.8, 64, 1e-9});
  // Starts high: the first edge is a falling one.
  list.push_back(
      {"square_from_high", square, 0.01f, us, -1, 0.01, 40, 300, 4, 4, 0.8, 0.8, 64, 1e-9});
  // One rising edge only: no period.
  list.push_back({"square_one_edge", square, 0.01f, us, -1, 0.01, 10, 50, 1, 0, 0.8, std::nullopt,
                  std::nullopt, 1e-9});
  // A slow square: 10-point ramps of 100 counts a point; 10 % and 90 % are 8 points apart.
  const Counts slow = record([](int i) { return trapezoid(i, 0, 1000, 20, 10, 90, 200); });
  list.push_back(
      {"trapezoid", slow, 0.015625f, 2.5e-3, -1, 0.015625, 0, 511, 3, 2, 8, 8, 200, 1e-9});
  // High, down to 30 % and up again, then down to 0: two falling edges and no rising one
  // (it never went down to 10 % before rising), so the period comes from the falling
  // edges; the first fall does not reach 10 %, so there is no fall time.
  const Counts twoFalls = polyline(
      {{0, 1000}, {100, 1000}, {107, 300}, {200, 300}, {210, 1000}, {300, 1000}, {310, 0}});
  list.push_back({"two_falls", twoFalls, 0.015625f, 2.5e-3, -1, 0.015625, 0, 511, 0, 2,
                  std::nullopt, std::nullopt, 200, 1e-9});
  // A bump over 10 % before the step: the rise starts at the last crossing of 10 %.
  const Counts bump =
      polyline({{0, 0}, {50, 0}, {52, 200}, {54, 0}, {100, 0}, {110, 1000}, {511, 1000}});
  list.push_back({"bump_before_rise", bump, 0.015625f, us, -1, 0.015625, 0, 511, 1, 0, 8,
                  std::nullopt, std::nullopt, 1e-9});
  // A ramp over the whole record: one rising edge, rise from 51.1 to 459.9 counts.
  const Counts ramp = record([](int i) { return i; });
  list.push_back(
      {"ramp", ramp, 0.1f, us, -1, 0.1, 0, 511, 1, 0, 408.8, std::nullopt, std::nullopt, 1e-9});
  list.push_back(
      {"ramp_part", ramp, 0.1f, us, -1, 0.1, 100, 200, 1, 0, 80, std::nullopt, std::nullopt, 1e-9});
  // A flat record with one count of noise: no edges at all.
  const Counts flat = record([](int i) { return 200 + (noise(i) > 0 ? 1 : 0); });
  list.push_back({"flat_noise", flat, 0.00078125f, us, 150, 0.00078125, 0, 511, 0, 0, std::nullopt,
                  std::nullopt, std::nullopt, 0});
  // A runt to 60 % at 50, then a full pulse at 200: the runt is a rising edge without a
  // rise time; the period spans the two rising edges (at 55 and 205).
  const Counts runt = record([](int i) {
    if (i >= 200) return trapezoid(i, 0, 1000, 200, 10, 90, 400);
    return trapezoid(i, 0, 600, 50, 6, 20, 400);
  });
  list.push_back(
      {"runt_then_pulse", runt, 0.001f, us, -1, 0.001, 0, 511, 2, 1, std::nullopt, 8, 150, 1e-9});
  // Below zero: -300 to -100 counts, 5-point ramps.
  const Counts negative = record([](int i) { return trapezoid(i, -300, -100, 0, 5, 45, 100); });
  list.push_back({"below_zero", negative, 0.002f, us, -1, 0.002, 0, 511, 6, 5, 4, 4, 100, 1e-9});
  // A noisy sine of 128 points around 256 counts, measured from a ground level of 56.
  const double pi = std::acos(-1.0);
  const Counts sine = record([&](int i) {
    return 256 + static_cast<int>(std::lround(200 * std::sin(2 * pi * i / 128))) + noise(i);
  });
  // 10 % to 90 % of a sine takes asin(0.8) / pi of its period.
  const double sineRise = 128 * std::asin(0.8) / pi;
  list.push_back({"noisy_sine", sine, 0.00078125f, 3.90625e-6, 56, 0.00078125, 0, 511, 3, 4,
                  sineRise, sineRise, 128, 0.05});
  list.push_back({"noisy_sine_part", sine, 0.00078125f, 3.90625e-6, 56, 0.00078125, 70, 400, 3, 2,
                  sineRise, sineRise, 128, 0.05});
  return list;
}

class MeasureTable : public testing::TestWithParam<Case> {};

void expectTime(std::optional<double> got, std::optional<double> points, const Case& c,
                const char* what) {
  if (!points) {
    EXPECT_FALSE(got) << what;
    return;
  }
  ASSERT_TRUE(got) << what;
  const double expected = *points * c.secondsPerPoint;
  EXPECT_NEAR(*got, expected, std::abs(expected) * c.timeTolerance + 1e-300) << what;
}

TEST_P(MeasureTable, AgreesWithTheCalculationFromTheDefinitions) {
  const Case& c = GetParam();
  const MeasuredRecord r =
      measuredRecord(c.counts, c.verticalScale, c.secondsPerPoint, c.groundReference);
  const Measurements m = measure(r, c.first, c.last);
  const LevelFigures want = levelFigures(c);
  auto near = [](double got, double expected) {
    EXPECT_NEAR(got, expected, std::abs(expected) * 1e-12 + 1e-15);
  };
  EXPECT_EQ(m.first, c.first);
  EXPECT_EQ(m.last, c.last);
  EXPECT_EQ(m.points, c.last - c.first + 1);
  EXPECT_EQ(m.min, want.min);
  EXPECT_EQ(m.max, want.max);
  EXPECT_EQ(m.peakToPeak, want.max - want.min);
  near(m.mean, want.mean);
  near(m.rms, want.rms);
  near(m.acRms, want.acRms);
  near(m.area, want.area);
  EXPECT_EQ(m.risingEdges, c.risingEdges);
  EXPECT_EQ(m.fallingEdges, c.fallingEdges);
  expectTime(m.riseTime, c.risePoints, c, "rise time");
  expectTime(m.fallTime, c.fallPoints, c, "fall time");
  expectTime(m.period, c.periodPoints, c, "period");
  ASSERT_EQ(m.frequency.has_value(), m.period.has_value());
  if (m.period) {
    EXPECT_DOUBLE_EQ(*m.frequency, 1 / *m.period);
  }
}

INSTANTIATE_TEST_SUITE_P(Records, MeasureTable, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(MeasuredRecord, TakesTheFactorAsItsShortestTextAndTheGroundFromZero) {
  const Counts counts(kPoints, 0);
  EXPECT_EQ(measuredRecord(counts, 0.1f, 1e-6, -1).voltsPerCount, 0.1);
  EXPECT_EQ(measuredRecord(counts, 0.00078125f, 1e-6, -1).voltsPerCount, 0.00078125);
  EXPECT_EQ(measuredRecord(counts, 3.3e-5f, 1e-6, -1).voltsPerCount, 3.3e-5);
  EXPECT_EQ(measuredRecord(counts, 0.1f, 1e-6, -1).zeroLevel, 0);
  EXPECT_EQ(measuredRecord(counts, 0.1f, 1e-6, -7).zeroLevel, 0);
  EXPECT_EQ(measuredRecord(counts, 0.1f, 1e-6, 0).zeroLevel, 0);
  EXPECT_EQ(measuredRecord(counts, 0.1f, 1e-6, 56).zeroLevel, 56);
  EXPECT_EQ(measuredRecord(counts, 0.1f, 2.5e-3, 56).secondsPerPoint, 2.5e-3);
}

TEST(Measure, AStepWithinOnePointRisesInEightTenthsOfAPoint) {
  const Counts step = record([](int i) { return i < 300 ? 0 : 400; });
  const Measurements m = measure(measuredRecord(step, 0.01f, 1e-3, -1), 0, 511);
  ASSERT_TRUE(m.riseTime);
  EXPECT_NEAR(*m.riseTime, 0.8e-3, 1e-15);
  EXPECT_EQ(m.risingEdges, 1);
  EXPECT_FALSE(m.fallTime);
}

TEST(Measure, ItemsGiveTheFieldsOfTheirNames) {
  const Counts square = record([](int i) { return (i / 32) % 2 == 0 ? 100 : 300; });
  const Measurements m = measure(measuredRecord(square, 0.01f, 1e-6, -1), 0, 511);
  EXPECT_EQ(itemValue(m, MeasurementItem::peakToPeak), m.peakToPeak);
  EXPECT_EQ(itemValue(m, MeasurementItem::min), m.min);
  EXPECT_EQ(itemValue(m, MeasurementItem::max), m.max);
  EXPECT_EQ(itemValue(m, MeasurementItem::mean), m.mean);
  EXPECT_EQ(itemValue(m, MeasurementItem::rms), m.rms);
  EXPECT_EQ(itemValue(m, MeasurementItem::acRms), m.acRms);
  EXPECT_EQ(itemValue(m, MeasurementItem::area), m.area);
  EXPECT_EQ(itemValue(m, MeasurementItem::riseTime), m.riseTime);
  EXPECT_EQ(itemValue(m, MeasurementItem::fallTime), m.fallTime);
  EXPECT_EQ(itemValue(m, MeasurementItem::frequency), m.frequency);
  EXPECT_EQ(itemValue(m, MeasurementItem::period), m.period);
}

TEST(Measure, ARangeOutsideTheRecordOrWithoutTwoPointsIsRefused) {
  const Counts counts(kPoints, 0);
  const MeasuredRecord r = measuredRecord(counts, 0.1f, 1e-6, -1);
  for (const auto& [first, last] : {std::pair{5, 5}, {6, 5}, {-1, 10}, {0, 512}}) {
    EXPECT_THROW(measure(r, first, last), UnexpectedError) << first << ".." << last;
  }
}

}  // namespace
}  // namespace dq
