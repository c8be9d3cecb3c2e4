/*
 * Checks number formatting, rounding and clamping mostly through tables: a struct holds the input
 * and expected result, and one TEST_P body runs once per case. The cases crowd the borders between
 * rules, where a changed comparison or rounding step shows first. Doubles are compared exactly
 * except in the engineering table, which allows a relative error. The cases share no state and can
 * run in any order.
 */
#include "display/numeric_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace dq {
namespace {

struct EngineeringCase {
  double value;
  const char* unit;
  double mantissa;
  const char* unitText;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failing case prints as raw bytes.
void PrintTo(const EngineeringCase& c, std::ostream* os) {
  *os << c.value << ' ' << c.unit;
}

class FormatEngineeringTable : public testing::TestWithParam<EngineeringCase> {};

// The allowed error scales with the expected mantissa: 1e-12 for 1000, and 0 for the zero case,
// whose mantissa must therefore be exactly 0.
TEST_P(FormatEngineeringTable, PicksPrefixAndMantissa) {
  const EngineeringCase& c = GetParam();
  const Engineering e = formatEngineering(c.value, c.unit);
  EXPECT_EQ(e.unitText, c.unitText);
  // Products with the factors are not exact (1e-9 * 1e12 is 1000.0000000000001):
  // compare to 15 significant digits.
  EXPECT_NEAR(e.mantissa, c.mantissa, std::fabs(c.mantissa) * 1e-15);
}

// The prefix follows the signed value, not its magnitude, so zero and the negative cases land in
// the pico row. Up to 1 a border belongs to the smaller prefix (0.001 is 1000 uV); from 1000 up it
// belongs to the larger one (1000 is 1 K).
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatEngineeringTable,
    testing::Values(
        EngineeringCase{0, "V", 0, "pV"}, EngineeringCase{-0.5, "V", -5e11, "pV"},
        EngineeringCase{-2000, "V", -2e15, "pV"}, EngineeringCase{1e-9, "V", 1000, "pV"},
        EngineeringCase{1.0000001e-9, "V", 1.0000001, "nV"}, EngineeringCase{1e-6, "V", 1000, "nV"},
        EngineeringCase{5e-7, "V", 500, "nV"}, EngineeringCase{0.001, "V", 1000, "uV"},
        EngineeringCase{0.0010000001, "V", 1.0000001, "mV"}, EngineeringCase{0.002, "V", 2, "mV"},
        EngineeringCase{1, "V", 1000, "mV"}, EngineeringCase{1.000001, "V", 1.000001, "V"},
        EngineeringCase{999.9, "V", 999.9, "V"}, EngineeringCase{1000, "Sec", 1, "KSec"},
        EngineeringCase{999999, "Sec", 999.999, "KSec"}, EngineeringCase{1e6, "Sec", 1, "MSec"},
        EngineeringCase{2.5e6, "Sec", 2.5, "MSec"}, EngineeringCase{1e9, "Sec", 1, "GSec"},
        EngineeringCase{3e9, "Sec", 3, "GSec"}));

TEST(FormatEngineering, UnprefixedRowKeepsTheValueUnchanged) {
  // The next double after 1, which itself still reads 1000 mV. The table's tolerance of 1e-15
  // exceeds the 2.2e-16 between these neighbours, so the mantissa is compared exactly here.
  const double value = 1.0000000000000002;  // just above the milli threshold
  const Engineering e = formatEngineering(value, "V");
  EXPECT_EQ(e.unitText, "V");
  EXPECT_EQ(e.mantissa, value);
}

TEST(SingleToExactDouble, GivesTheDoubleOfThePrintedDigits) {
  // The single nearest 0.1 is 0.100000001490116...; its text is .1.
  EXPECT_EQ(singleToExactDouble(0.1f), 0.1);
  // Plain widening must give a different double, or the check above would prove nothing about the
  // digits.
  EXPECT_NE(static_cast<double>(0.1f), 0.1);
  // Exponent form 1.5625E-04 and fixed form .000032.
  EXPECT_EQ(singleToExactDouble(0.00015625f), 0.00015625);
  EXPECT_EQ(singleToExactDouble(0.000032f), 0.000032);
  // Exact in both forms: unchanged.
  EXPECT_EQ(singleToExactDouble(0.015625f), 0.015625);
  EXPECT_EQ(singleToExactDouble(-0.5f), -0.5);
  EXPECT_EQ(singleToExactDouble(0.0f), 0.0);
  EXPECT_EQ(singleToExactDouble(1.2e-7f), 1.2e-7);
  EXPECT_EQ(singleToExactDouble(3.4028235e38f), 3.402823e38);
  // 2^-11 prints as 4.882813E-04: the half in the eighth digit rounds up in the text.
  EXPECT_EQ(singleToExactDouble(0.00048828125f), 4.882813e-4);
}

struct StepCase {
  double value;
  double step;
  double result;
};
void PrintTo(const StepCase& c, std::ostream* os) {
  *os << c.value << " by " << c.step;
}

class RoundToStepTable : public testing::TestWithParam<StepCase> {};

TEST_P(RoundToStepTable, NearestMultipleHalvesAwayFromZero) {
  const StepCase& c = GetParam();
  const double r = roundToStep(c.value, c.step);
  EXPECT_EQ(r, c.result);
  // -0.0 equals 0, so the comparison above cannot see a negative zero; -0.3 by 1 must give plain
  // 0.
  if (c.result == 0) {
    EXPECT_FALSE(std::signbit(r));
  }
}

// Results must match to the last bit, so some are written as count times step: 12.3456 by 0.01 is
// 1235 steps, hence 1235 * 0.01. In the last case the quotient 1e600 overflows and the result is
// infinity.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundToStepTable,
    testing::Values(StepCase{1.25, 1, 1}, StepCase{2.5, 1, 3}, StepCase{-2.5, 1, -3},
                    StepCase{0.75, 0.5, 1}, StepCase{0, 0.001, 0}, StepCase{1.4, 1, 1},
                    StepCase{-1.4, 1, -1}, StepCase{0.3, 1, 0}, StepCase{-0.3, 1, 0},
                    StepCase{-0.5, 1, -1}, StepCase{1234.5, 1, 1235},
                    StepCase{0.0025, 0.001, 0.003}, StepCase{12.3456, 0.01, 1235 * 0.01},
                    // 0.35 / 0.1 is 3.4999999999999996 in binary but 3.5 in 16 digits:
                    // the text decides, so the result is 4 steps (rounding the binary
                    // quotient would give 3).
                    StepCase{0.35, 0.1, 4 * 0.1}, StepCase{-0.35, 0.1, -4 * 0.1},
                    StepCase{9999999999999998.0, 1, 9999999999999998.0},
                    // Quotients in the exponent form are rounded without text.
                    StepCase{1e20, 1, 1e20}, StepCase{-2.5e16, 1, -2.5e16},
                    StepCase{1e300, 1e-300, INFINITY}));

struct ReadingCase {
  double value;
  const char* text;
};
void PrintTo(const ReadingCase& c, std::ostream* os) {
  *os << c.value;
}

class FormatReadingTable : public testing::TestWithParam<ReadingCase> {};

TEST_P(FormatReadingTable, CutsAfterTheThirdDecimal) {
  EXPECT_EQ(formatReading(GetParam().value), GetParam().text);
}

// Further decimals are dropped, not rounded: 1.59688 gives 1.596. A sign or blank comes first, no
// zero precedes the point, and short fractions are not padded. A negative value cut to nothing
// keeps its minus, while -0.0 reads as 0.
INSTANTIATE_TEST_SUITE_P(Cases, FormatReadingTable,
                         testing::Values(ReadingCase{1.59688, " 1.596"},
                                         ReadingCase{-0.0004, "-.000"}, ReadingCase{12, " 12"},
                                         ReadingCase{0.5, " .5"}, ReadingCase{0, " 0"},
                                         ReadingCase{-0.0, " 0"}, ReadingCase{123.4567, " 123.456"},
                                         ReadingCase{-99.9999, "-99.999"}, ReadingCase{0.1, " .1"},
                                         ReadingCase{1e-16, " .000"},
                                         // 16-digit values below 0.1 print in the exponent form;
                                         // the reading takes the fixed form of the same digits.
                                         ReadingCase{0.01171874982118607, " .011"},
                                         ReadingCase{-0.01171874982118607, "-.011"},
                                         ReadingCase{0.09999999999999999, " .099"},
                                         ReadingCase{1.5e-20, " .000"},
                                         ReadingCase{1e16, " 10000000000000000"},
                                         ReadingCase{2.25e17, " 225000000000000000"}));

struct ClampCase {
  std::int16_t low;
  std::int16_t value;
  std::int16_t high;
  std::int16_t result;
};
void PrintTo(const ClampCase& c, std::ostream* os) {
  *os << c.low << ' ' << c.value << ' ' << c.high;
}

class ClampToRangeTable : public testing::TestWithParam<ClampCase> {};

// The order matters only when low exceeds high: for 8, 7, 6 the value is raised to 8, then cut to
// 6. The opposite order would return 8.
TEST_P(ClampToRangeTable, UpperBoundAppliedLast) {
  const ClampCase& c = GetParam();
  EXPECT_EQ(clampToRange(c.low, c.value, c.high), c.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClampToRangeTable,
                         testing::Values(ClampCase{5, 3, 10, 5}, ClampCase{5, 12, 10, 10},
                                         ClampCase{8, 7, 6, 6}, ClampCase{5, 7, 10, 7},
                                         ClampCase{-10, -20, -5, -10}, ClampCase{0, -1, 511, 0},
                                         ClampCase{0, 512, 511, 511},
                                         ClampCase{-32768, 32767, 32767, 32767}));

}  // namespace
}  // namespace dq
