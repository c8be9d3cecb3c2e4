#include "display/numeric_text.h"

#include <cmath>

namespace dq {

// Provisional bodies; replaced by the decimal-text versions.
Engineering formatEngineering(double value, std::string_view unit) {
  return {value, std::string(unit)};
}
double singleToExactDouble(float x) {
  return static_cast<double>(x);
}
double roundToStep(double value, double step) {
  return std::round(value / step) * step;
}
std::string formatReading(double value) {
  return std::to_string(value);
}
std::int16_t clampToRange(std::int16_t low, std::int16_t value, std::int16_t high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

}  // namespace dq
