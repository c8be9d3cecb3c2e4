#include "console/value_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace dq {
namespace {

// The prefixes by thousands, from 10^-12 to 10^9; micro is written by the charset.
constexpr int kLowestThousands = -4;
constexpr std::array<std::string_view, 8> kPrefixes = {"p", "n", "", "m", "", "k", "M", "G"};
constexpr int kMicro = 2;

std::string_view prefixText(int index, TextCharset charset) {
  if (index == kMicro) return charset == TextCharset::screen ? "\xE6" : "\xC2\xB5";
  return kPrefixes[static_cast<std::size_t>(index)];
}

}  // namespace

std::string formatValue(double value, std::string_view unit, TextCharset charset) {
  if (!std::isfinite(value)) return "n/a";
  if (value == 0) value = 0;  // no "-0.000"
  // "[-]D.DDDe[+-]XX" exactly as printf's "%.3e": four digits and the power of ten of the
  // first one.
  char text[32];
  const std::to_chars_result written =
      std::to_chars(text, text + sizeof text - 1, value, std::chars_format::scientific, 3);
  *written.ptr = '\0';
  const std::string_view scientific(text, written.ptr);
  const std::size_t e = scientific.find('e');
  const bool negative = scientific.front() == '-';
  const std::string_view mantissa = scientific.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
  const int power = std::atoi(text + e + 1);
  // Thousands rounded down, so that 1 to 3 digits stand before the point.
  const int thousands = power >= 0 ? power / 3 : -((-power + 2) / 3);
  const int index = thousands - kLowestThousands;
  std::string result;
  if (index < 0 || index >= static_cast<int>(kPrefixes.size())) {
    result = scientific;
  } else {
    const std::string digits = std::string(mantissa.substr(0, 1)) + std::string(mantissa.substr(2));
    const std::size_t before = static_cast<std::size_t>(power - 3 * thousands) + 1;
    if (negative) result += '-';
    result += digits.substr(0, before);
    result += '.';
    result += digits.substr(before);
  }
  result += ' ';
  if (index >= 0 && index < static_cast<int>(kPrefixes.size()))
    result += prefixText(index, charset);
  result += unit;
  return result;
}

std::string formatValue(std::optional<double> value, std::string_view unit, TextCharset charset) {
  return value ? formatValue(*value, unit, charset) : std::string("n/a");
}

}  // namespace dq
