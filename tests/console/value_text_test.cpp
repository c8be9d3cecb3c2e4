/*
 * Pins the text formatValue gives for a number and its unit: four significant digits with a prefix
 * from pico to giga, and exponent form outside that range. A table covers chosen values, a
 * generated run compares the exponent form with snprintf, and the last two tests cover the
 * screen's character for micro and values that cannot be shown. No test leaves anything behind for
 * another, so they can run in any order.
 */
#include "console/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace dq {
namespace {

struct ValueCase {
  double value;
  const char* unit;
  const char* text;  // UTF-8
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ValueCase; without it a failing case would be printed as raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os) {
  *os << c.value << " " << c.unit << " -> \"" << c.text << '"';
}

class FormatValueTable : public testing::TestWithParam<ValueCase> {};

TEST_P(FormatValueTable, GivesText) {
  const ValueCase& c = GetParam();
  EXPECT_EQ(formatValue(c.value, c.unit, TextCharset::utf8), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatValueTable,
    testing::Values(
        ValueCase{0.1992, "V", "199.2 mV"}, ValueCase{1.0, "V", "1.000 V"},
        ValueCase{-0.04567, "V", "-45.67 mV"}, ValueCase{3.90625e-6, "s", "3.906 \u00b5s"},
        ValueCase{1234.4, "Hz", "1.234 kHz"}, ValueCase{0.0, "V", "0.000 V"},
        ValueCase{-0.0, "V", "0.000 V"},
        // Rounding carries into the next prefix, or into the next digit before the point.
        ValueCase{999.96, "Hz", "1.000 kHz"}, ValueCase{999.94, "Hz", "999.9 Hz"},
        ValueCase{0.00099996, "s", "1.000 ms"}, ValueCase{9.9996, "V", "10.00 V"},
        ValueCase{99.996, "V", "100.0 V"}, ValueCase{-999.96e-6, "Vs", "-1.000 mVs"},
        // "%.3e" rounds halves as the double stands: 1.2345 is a little below its text.
        ValueCase{1.2345, "V", "1.234 V"}, ValueCase{1.2355, "V", "1.236 V"},
        // Every prefix, and the two ends of the prefixes.
        ValueCase{1e-12, "s", "1.000 ps"}, ValueCase{999.9e-12, "s", "999.9 ps"},
        ValueCase{12.5e-9, "s", "12.50 ns"}, ValueCase{2.5e6, "Hz", "2.500 MHz"},
        ValueCase{999.9e9, "Hz", "999.9 GHz"}, ValueCase{1e12, "Hz", "1.000e+12 Hz"},
        ValueCase{9.9994e-13, "s", "9.999e-13 s"}, ValueCase{9.9996e-13, "s", "1.000 ps"},
        ValueCase{-3.2e-15, "V", "-3.200e-15 V"}, ValueCase{1.5e300, "Vs", "1.500e+300 Vs"}));

TEST(FormatValue, RoundsAsPrintfDoesBeyondThePrefixes) {
  // Beyond the prefixes the text is "%.3e" itself: the same digits for any double,
  // halfway cases of the decimal text included.
  std::uint64_t x = 88172645463325252u;
  // Xorshift from a fixed seed gives the same 20000 values in each run. The seed must not be zero,
  // since zero would stay zero.
  for (int i = 0; i < 20000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const double mantissa = 1 + static_cast<double>(x % 9000000) / 1000000;  // 1 to 10
    // Cuts to three decimals and adds half a step: 1.2347 gives 1.234 + 0.0005 = 1.2345.
    const double halfway = std::floor(mantissa * 1000) / 1000 + 0.0005;
    for (const double m : {mantissa, halfway, -mantissa}) {
      // Exponents from 13 to 212 keep the size past the giga prefix and far below the overflow of
      // a double.
      const double value = m * std::pow(10.0, 13 + static_cast<int>(x % 200));
      char text[40];
      std::snprintf(text, sizeof text, "%.3e", value);
      ASSERT_EQ(formatValue(value, "V", TextCharset::utf8), std::string(text) + " V") << value;
    }
  }
}

TEST(FormatValue, MicroOnTheScreenIsThePcCharacter) {
  // The hex escape ends before s and V because they are not hex digits; a unit beginning with A to
  // F would be swallowed into it.
  EXPECT_EQ(formatValue(3.90625e-6, "s", TextCharset::screen), "3.906 \xE6s");
  EXPECT_EQ(formatValue(-45.67e-6, "V", TextCharset::screen), "-45.67 \xE6V");
  EXPECT_EQ(formatValue(0.5, "V", TextCharset::screen), "500.0 mV");
}

TEST(FormatValue, UndefinedAndNotFiniteAreNotAvailable) {
  EXPECT_EQ(formatValue(std::nullopt, "s", TextCharset::utf8), "n/a");
  EXPECT_EQ(formatValue(std::optional<double>(2e-3), "s", TextCharset::utf8), "2.000 ms");
  EXPECT_EQ(formatValue(std::numeric_limits<double>::infinity(), "Vs", TextCharset::utf8), "n/a");
  EXPECT_EQ(formatValue(-std::numeric_limits<double>::infinity(), "V", TextCharset::screen), "n/a");
  EXPECT_EQ(formatValue(std::nan(""), "Hz", TextCharset::utf8), "n/a");
}

}  // namespace
}  // namespace dq
