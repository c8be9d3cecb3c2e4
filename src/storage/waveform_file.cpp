/*
 * Writes numbers as shortest round-trip text and uses that text to explain a scale factor outside
 * its limits; an empty string means no problem.
 */
#include "storage/waveform_file.h"

#include <charconv>

namespace dq {
namespace {

template <typename Number>
std::string shortest(Number value) {
  char buffer[64];
  // to_chars writes no terminating NUL, so end.ptr marks the length.
  const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end.ptr);
}

template <typename Number>
std::string outside(std::string_view name, Number value, Number least, Number most) {
  // Both limits are allowed. A NaN fails both comparisons and is therefore reported as outside.
  if (value >= least && value <= most) return {};
  return std::string(name) + " " + shortestText(value) + " is outside " + shortestText(least) +
         " to " + shortestText(most) + ", the factors a record can have";
}

}  // namespace

// Kept apart from the double overload: 0.2f widened to double would come out as
// 0.20000000298023224.
std::string shortestText(float value) {
  return shortest(value);
}

std::string shortestText(double value) {
  return shortest(value);
}

std::string voltsPerCountProblem(float voltsPerCount) {
  return outside("volts_per_count", voltsPerCount, kLeastVoltsPerCount, kMostVoltsPerCount);
}

std::string secondsPerPointProblem(double secondsPerPoint) {
  return outside("seconds_per_point", secondsPerPoint, kLeastSecondsPerPoint, kMostSecondsPerPoint);
}

std::string scaleFactorProblem(float voltsPerCount, double secondsPerPoint) {
  std::string problem = voltsPerCountProblem(voltsPerCount);
  // The volts problem hides one in the seconds; only one is told at a time.
  return problem.empty() ? secondsPerPointProblem(secondsPerPoint) : problem;
}

}  // namespace dq
