#pragma once
// Numeric texts of the graph and cursor readouts: engineering form with a unit prefix,
// the exact value of a single, rounding to a cursor step, the three-decimal reading and
// clamping to a range.
#include <cstdint>
#include <string>
#include <string_view>

namespace dq {

struct Engineering {
  double mantissa;
  std::string unitText;
};
Engineering formatEngineering(double value, std::string_view unit);
double singleToExactDouble(float x);
double roundToStep(double value, double step);
std::string formatReading(double value);
std::int16_t clampToRange(std::int16_t low, std::int16_t value, std::int16_t high);

}  // namespace dq
