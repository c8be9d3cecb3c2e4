#include "display/numeric_text.h"

#include <cmath>

#include "console/number_text.h"

namespace dq {

namespace {

struct PrefixRow {
  bool upperBound;  // the test is v <= threshold (else v >= threshold)
  double threshold;
  const char* prefix;
  double factor;  // mantissa = v * factor for the small rows, v / factor for the large ones
};

// Tested from the top; the small thresholds include their own value, as do the large ones.
constexpr PrefixRow kPrefixes[] = {
    {true, 1e-9, "p", 1e12}, {true, 1e-6, "n", 1e9}, {true, 0.001, "u", 1e6},  {true, 1, "m", 1000},
    {false, 1e9, "G", 1e9},  {false, 1e6, "M", 1e6}, {false, 1000, "K", 1000},
};

}  // namespace

Engineering formatEngineering(double value, std::string_view unit) {
  for (const PrefixRow& row : kPrefixes) {
    if (row.upperBound ? value <= row.threshold : value >= row.threshold) {
      const double mantissa = row.upperBound ? value * row.factor : value / row.factor;
      return {mantissa, row.prefix + std::string(unit)};
    }
  }
  return {value, std::string(unit)};
}

double singleToExactDouble(float x) {
  return parseNumber(formatSingle(x));
}

double roundToStep(double value, double step) {
  const double r = value / step;
  const double t = r + 0.5 * static_cast<double>((r > 0) - (r < 0));
  if (!std::isfinite(t)) return std::round(r) * step;
  std::string text = formatDouble(t);
  // Quotients too large for the fixed form are rounded on their binary value.
  if (text.find('D') != std::string::npos) return std::round(r) * step;
  const std::size_t point = text.find('.');
  if (point != std::string::npos) text.resize(point);
  return parseNumber(text) * step;
}

std::string formatReading(double value) {
  // The fixed form of the 16 printed digits, also for values that formatDouble would
  // show with an exponent (below 0.1 with 16 digits, or 1e16 and more).
  std::string text = fixedText(decimalDigits(value, 16));
  const std::size_t point = text.find('.');
  if (point != std::string::npos && text.size() > point + 4) text.resize(point + 4);
  return text;
}

std::int16_t clampToRange(std::int16_t low, std::int16_t value, std::int16_t high) {
  std::int16_t result = value;
  if (low > result) result = low;
  if (result > high) result = high;
  return result;
}

}  // namespace dq
