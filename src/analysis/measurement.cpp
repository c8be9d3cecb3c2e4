#include "analysis/measurement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <vector>

#include "platform/unexpected_error.h"

namespace dq {
namespace {

// Fewer counts than this between the lowest and the highest point are noise on a flat
// record: no edges.
constexpr int kEdgeCounts = 4;

struct Edge {
  int interval = 0;  // between points interval and interval + 1
  bool rising = false;
  double time = 0;
};

// The points' voltages, and the levels and times of their crossings.
struct Trace {
  const MeasuredRecord& record;

  double v(int i) const {
    return (record.counts[static_cast<std::size_t>(i)] - record.zeroLevel) * record.voltsPerCount;
  }
  bool risesThrough(int interval, double level) const {
    return v(interval) < level && level <= v(interval + 1);
  }
  bool fallsThrough(int interval, double level) const {
    return v(interval) > level && level >= v(interval + 1);
  }
  double crossingTime(int interval, double level) const {
    const double before = v(interval);
    const double seconds = record.secondsPerPoint;
    return interval * seconds + (level - before) / (v(interval + 1) - before) * seconds;
  }
};

struct Levels {
  double low = 0;   // 10 % of the way from the lowest point to the highest
  double mid = 0;   // 50 %
  double high = 0;  // 90 %
};

// The edges, with hysteresis: a point at or below the low level arms a rising edge, one
// at or above the high level a falling edge; an armed edge is its crossing of the middle
// level, at the time of that crossing.
std::vector<Edge> findEdges(const Trace& trace, int first, int last, const Levels& levels) {
  std::vector<Edge> edges;
  bool risingArmed = false;
  bool fallingArmed = false;
  for (int i = first; i < last; ++i) {
    if (trace.v(i) <= levels.low) risingArmed = true;
    if (trace.v(i) >= levels.high) fallingArmed = true;
    if (risingArmed && trace.risesThrough(i, levels.mid)) {
      edges.push_back({i, true, trace.crossingTime(i, levels.mid)});
      risingArmed = false;
    } else if (fallingArmed && trace.fallsThrough(i, levels.mid)) {
      edges.push_back({i, false, trace.crossingTime(i, levels.mid)});
      fallingArmed = false;
    }
  }
  return edges;
}

// The transition time of the first edge of a kind: from the last crossing of the level it
// leaves (after the edge before it) to the first crossing of the level it reaches (before
// the edge after it). Nothing when there is no such edge or a crossing is missing.
std::optional<double> transitionTime(const Trace& trace, int first, int last,
                                     const std::vector<Edge>& edges, bool rising, double leaves,
                                     double reaches) {
  const auto edge =
      std::find_if(edges.begin(), edges.end(), [&](const Edge& e) { return e.rising == rising; });
  if (edge == edges.end()) return std::nullopt;
  const int k = edge->interval;
  const int after = edge == edges.begin() ? first - 1 : std::prev(edge)->interval;
  const int before = std::next(edge) == edges.end() ? last : std::next(edge)->interval;
  auto crosses = [&](int interval, double level) {
    return rising ? trace.risesThrough(interval, level) : trace.fallsThrough(interval, level);
  };
  std::optional<double> start;
  for (int j = k; j > after && !start; --j) {
    if (crosses(j, leaves)) start = trace.crossingTime(j, leaves);
  }
  std::optional<double> end;
  for (int j = k; j < before && !end; ++j) {
    if (crosses(j, reaches)) end = trace.crossingTime(j, reaches);
  }
  if (!start || !end) return std::nullopt;
  return *end - *start;
}

// The mean spacing of the first and the last edge of a kind; nothing below two edges.
std::optional<double> edgePeriod(const std::vector<Edge>& edges, bool rising) {
  int count = 0;
  double firstTime = 0;
  double lastTime = 0;
  for (const Edge& e : edges) {
    if (e.rising != rising) continue;
    if (count == 0) firstTime = e.time;
    lastTime = e.time;
    ++count;
  }
  if (count < 2) return std::nullopt;
  return (lastTime - firstTime) / (count - 1);
}

}  // namespace

MeasuredRecord measuredRecord(std::span<const std::int16_t> counts, float verticalScale,
                              double horizontalScale, std::int16_t groundReference) {
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, verticalScale);
  double voltsPerCount = 0;
  std::from_chars(text, written.ptr, voltsPerCount);
  return {counts, voltsPerCount, horizontalScale, groundReference > -1 ? groundReference : 0};
}

Measurements measure(const MeasuredRecord& record, int first, int last) {
  if (first < 0 || first >= last || static_cast<std::size_t>(last) >= record.counts.size()) {
    throw UnexpectedError(error::illegalFunctionCall);
  }
  Measurements m;
  m.first = first;
  m.last = last;
  m.points = last - first + 1;

  // Sums in index order.
  const Trace trace{record};
  int lowestCount = record.counts[static_cast<std::size_t>(first)];
  int highestCount = lowestCount;
  double sum = 0;
  double sumOfSquares = 0;
  double previous = trace.v(first);
  m.min = previous;
  m.max = previous;
  for (int i = first; i <= last; ++i) {
    const int counts = record.counts[static_cast<std::size_t>(i)];
    lowestCount = std::min(lowestCount, counts);
    highestCount = std::max(highestCount, counts);
    const double v = trace.v(i);
    m.min = std::min(m.min, v);
    m.max = std::max(m.max, v);
    sum += v;
    sumOfSquares += v * v;
    if (i > first) m.area += (previous + v) / 2 * record.secondsPerPoint;
    previous = v;
  }
  m.peakToPeak = m.max - m.min;
  m.mean = sum / m.points;
  m.rms = std::sqrt(sumOfSquares / m.points);
  double sumOfDeviations = 0;
  for (int i = first; i <= last; ++i) {
    const double deviation = trace.v(i) - m.mean;
    sumOfDeviations += deviation * deviation;
  }
  m.acRms = std::sqrt(sumOfDeviations / m.points);

  if (highestCount - lowestCount < kEdgeCounts) return m;
  const Levels levels{m.min + 0.1 * m.peakToPeak, m.min + 0.5 * m.peakToPeak,
                      m.min + 0.9 * m.peakToPeak};
  const std::vector<Edge> edges = findEdges(trace, first, last, levels);
  for (const Edge& e : edges) ++(e.rising ? m.risingEdges : m.fallingEdges);
  m.riseTime = transitionTime(trace, first, last, edges, true, levels.low, levels.high);
  m.fallTime = transitionTime(trace, first, last, edges, false, levels.high, levels.low);
  m.period = edgePeriod(edges, true);
  if (!m.period) m.period = edgePeriod(edges, false);
  if (m.period) m.frequency = 1 / *m.period;
  return m;
}

}  // namespace dq
