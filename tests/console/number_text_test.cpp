/*
 * Pins down how numbers become text and text becomes numbers, mostly through tables of edge cases.
 * On the way out, decimalDigits rounds a value to a given count of significant digits, fixedText
 * lays such digits out without an exponent, and formatSingle and formatDouble choose between fixed
 * and exponent form. On the way in, scanNumber reads a number from the start of a text and
 * parseNumber gives just its value, which roundToInteger brings into sixteen bits. The last tests
 * chain these two steps as the integer prompt does. Errors arrive as UnexpectedError, which
 * errorOf turns into a number to compare.
 */
#include "console/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "platform/unexpected_error.h"

namespace dq {
namespace {

// Returns 0 when nothing is thrown, so a call that wrongly succeeds shows up as a mismatch. An
// exception of another type is not caught and fails the test by itself.
std::int16_t errorOf(auto&& call) {
  try {
    call();
  } catch (const UnexpectedError& e) {
    return e.errorNumber;
  }
  return 0;
}

// A number that is not negative, zero included, has a space where the minus sign would stand.
TEST(FormatInteger, SignPositionThenDigits) {
  EXPECT_EQ(formatInteger(5), " 5");
  EXPECT_EQ(formatInteger(-5), "-5");
  EXPECT_EQ(formatInteger(0), " 0");
  EXPECT_EQ(formatInteger(32767), " 32767");
  EXPECT_EQ(formatInteger(-32768), "-32768");
}

TEST(FormatHex, UpperCaseWithoutLeadingZeros) {
  EXPECT_EQ(formatHex(0), "0");
  EXPECT_EQ(formatHex(0x8100), "8100");
  EXPECT_EQ(formatHex(0x0ABC), "ABC");
  EXPECT_EQ(formatHex(0xFFFF), "FFFF");
  EXPECT_EQ(formatHex(10), "A");
}

// The value is held as a float, so the literals in the table are rounded to single precision
// before they are formatted.
struct SingleCase {
  float value;
  const char* text;
};
// GoogleTest finds this overload through the namespace of its argument and uses it to describe the
// parameter; without it the struct would be shown as raw bytes.
void PrintTo(const SingleCase& c, std::ostream* os) {
  *os << c.value << " -> \"" << c.text << '"';
}

class FormatSingleTable : public testing::TestWithParam<SingleCase> {};

TEST_P(FormatSingleTable, GivesText) {
  EXPECT_EQ(formatSingle(GetParam().value), GetParam().text) << GetParam().value;
}

// Fixed form is used while at most seven digits are needed on either side of the point, otherwise
// the exponent form. So 1e-7 has seven places and stays fixed, 1.2e-7 needs eight and becomes
// 1.2E-07, and 1e7 has eight digits and becomes 1E+07. A zero before the point is left out, and
// negative zero prints as plain zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatSingleTable,
    testing::Values(SingleCase{1234567.0f, " 1234567"}, SingleCase{12345678.0f, " 1.234568E+07"},
                    SingleCase{12345670.0f, " 1.234567E+07"}, SingleCase{1e6f, " 1000000"},
                    SingleCase{9999999.0f, " 9999999"}, SingleCase{1e7f, " 1E+07"},
                    SingleCase{0.5f, " .5"}, SingleCase{-0.015f, "-.015"},
                    SingleCase{1e-7f, " .0000001"}, SingleCase{1.2e-7f, " 1.2E-07"},
                    SingleCase{0.001234567f, " 1.234567E-03"},
                    // Stored as 0.100000001490116...: seven digits give .1.
                    SingleCase{0.1f, " .1"}, SingleCase{100.0f, " 100"}, SingleCase{-1.0f, "-1"},
                    SingleCase{0.0f, " 0"}, SingleCase{-0.0f, " 0"},
                    SingleCase{0.99999994f, " .9999999"}, SingleCase{0.00015625f, " 1.5625E-04"},
                    SingleCase{0.000032f, " .000032"},
                    // Exact halves in the eighth digit round up in the text (1048576.5
                    // and 2^-11 = 0.00048828125), where rounding the binary value to
                    // even would keep the digit.
                    SingleCase{1048576.5f, " 1048577"}, SingleCase{0.00048828125f, " 4.882813E-04"},
                    SingleCase{FLT_MAX, " 3.402823E+38"}, SingleCase{-FLT_MAX, "-3.402823E+38"},
                    SingleCase{FLT_MIN, " 1.175494E-38"},
                    SingleCase{std::numeric_limits<float>::denorm_min(), " 1.401298E-45"}));

struct DoubleCase {
  double value;
  const char* text;
};
void PrintTo(const DoubleCase& c, std::ostream* os) {
  *os << c.value << " -> \"" << c.text << '"';
}

class FormatDoubleTable : public testing::TestWithParam<DoubleCase> {};

TEST_P(FormatDoubleTable, GivesText) {
  EXPECT_EQ(formatDouble(GetParam().value), GetParam().text) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatDoubleTable,
    testing::Values(
        DoubleCase{1.0 / 3.0, " .3333333333333333"}, DoubleCase{2.0 / 3.0, " .6666666666666666"},
        DoubleCase{1.5e-20, " 1.5D-20"}, DoubleCase{1e17, " 1D+17"}, DoubleCase{1e16, " 1D+16"},
        DoubleCase{9999999999999998.0, " 9999999999999998"}, DoubleCase{1e15, " 1000000000000000"},
        DoubleCase{0.1, " .1"}, DoubleCase{0.1 + 0.2, " .3"}, DoubleCase{-2.5, "-2.5"},
        DoubleCase{0.0, " 0"}, DoubleCase{-0.0, " 0"}, DoubleCase{1e-16, " .0000000000000001"},
        DoubleCase{1e-17, " 1D-17"}, DoubleCase{1.5e-16, " 1.5D-16"},
        DoubleCase{1.2e-7, " .00000012"}, DoubleCase{0.01171875, " .01171875"},
        DoubleCase{0.01171874982118607, " 1.171874982118607D-02"}, DoubleCase{1e100, " 1D+100"},
        DoubleCase{-1e-100, "-1D-100"}, DoubleCase{DBL_MAX, " 1.797693134862316D+308"},
        DoubleCase{std::numeric_limits<double>::denorm_min(), " 4.940656458412465D-324"},
        // An exact half in the 17th digit: the correctly rounded digits go to even.
        DoubleCase{1125899906842624.5, " 1125899906842624"}));

TEST(FormatReal, InfinityAndNanAreOverflow) {
  EXPECT_EQ(errorOf([] { formatDouble(std::numeric_limits<double>::infinity()); }),
            error::overflow);
  EXPECT_EQ(errorOf([] { formatSingle(std::numeric_limits<float>::quiet_NaN()); }),
            error::overflow);
}

TEST(DecimalDigits, SevenNinesCarryIntoOneMorePowerOfTen) {
  // No single lies this close below a power of ten, so the carry is checked on doubles.
  const DecimalDigits a = decimalDigits(0.99999995, 7);
  EXPECT_EQ(a.digits, "1");
  EXPECT_EQ(a.exponent, 0);
  const DecimalDigits b = decimalDigits(-9999999.5, 7);
  EXPECT_TRUE(b.negative);
  EXPECT_EQ(b.digits, "1");
  EXPECT_EQ(b.exponent, 7);
  const DecimalDigits c = decimalDigits(0.99999994999, 7);
  EXPECT_EQ(c.digits, "9999999");
  EXPECT_EQ(c.exponent, -7);
}

TEST(DecimalDigits, SingleDigitsComeFromTheSixteenDigitText) {
  // 16 digits 1234567499999999|6 round up to ...7500000000, which then rounds to 1234568,
  // although the value itself is below the half.
  const DecimalDigits d = decimalDigits(1.2345674999999999, 7);
  EXPECT_EQ(d.digits, "1234568");
  EXPECT_EQ(d.exponent, -6);
}

// No exponent appears however long the text gets, unlike formatDouble, which writes 1.5e-20 as
// 1.5D-20. A positive exponent appends zeros: -2.5e17 is "25" with exponent 16, so sixteen zeros
// follow.
TEST(FixedText, AnySizeInFixedNotation) {
  EXPECT_EQ(fixedText(decimalDigits(1.5e-20, 16)), " .000000000000000000015");
  EXPECT_EQ(fixedText(decimalDigits(-2.5e17, 16)), "-250000000000000000");
  EXPECT_EQ(fixedText(decimalDigits(12.5, 16)), " 12.5");
  EXPECT_EQ(fixedText(decimalDigits(0, 16)), " 0");
}

// The end is the index just past the last character used. Found means that something of a number
// was there, not that it had digits: "-" and "." are found with value 0, while "abc-99" and "E5"
// are not.
struct ScanCase {
  const char* text;
  double value;
  std::size_t end;
  bool found;
};
void PrintTo(const ScanCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class ScanNumberTable : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanNumberTable, ReadsValueAndEnd) {
  const ScanCase& c = GetParam();
  const NumberScan scan = scanNumber(c.text);
  EXPECT_EQ(scan.value, c.value) << '"' << c.text << '"';
  // Negative zero compares equal to zero, so the sign needs its own check: "-0" and "-1E-400" must
  // both give positive zero.
  if (c.value == 0) {
    EXPECT_FALSE(std::signbit(scan.value)) << '"' << c.text << '"';
  }
  EXPECT_EQ(scan.end, c.end) << '"' << c.text << '"';
  EXPECT_EQ(scan.found, c.found) << '"' << c.text << '"';
  // parseNumber has no way to report that nothing was found; "abc-99" simply gives 0.
  EXPECT_EQ(parseNumber(c.text), c.value);
}

// Blanks within a decimal number are skipped, but a trailing blank is used only if more of the
// number follows: "5 -99" ends at 1, "5 %" at 3. In a hex number a blank ends the scan, so "&H1 0"
// is 1. An exponent letter is used even without digits after it, as in "5E", and a value too small
// for a double becomes 0. One type mark at most is taken, so "5#%" ends at 2. A bare & starts an
// octal number.
INSTANTIATE_TEST_SUITE_P(
    NonNegative, ScanNumberTable,
    testing::Values(
        ScanCase{"", 0, 0, false}, ScanCase{"   ", 0, 0, false}, ScanCase{"abc-99", 0, 0, false},
        ScanCase{"E5", 0, 0, false}, ScanCase{"5", 5, 1, true}, ScanCase{"5-99", 5, 1, true},
        ScanCase{"5 -99", 5, 1, true}, ScanCase{"5+1", 5, 1, true}, ScanCase{"1 0", 10, 3, true},
        ScanCase{" \t\r\n12 ", 12, 6, true}, ScanCase{"1 2 . 5 E 1", 125, 11, true},
        ScanCase{"1.5e3", 1500, 5, true}, ScanCase{"2d2", 200, 3, true},
        ScanCase{"1D-3", 0.001, 4, true}, ScanCase{"5E", 5, 2, true}, ScanCase{"5E+", 5, 3, true},
        ScanCase{"5E-99", 5e-99, 5, true}, ScanCase{"5E3.5", 5000, 3, true},
        ScanCase{"+7", 7, 2, true}, ScanCase{"-0", 0, 2, true}, ScanCase{"-", 0, 1, true},
        ScanCase{".", 0, 1, true}, ScanCase{"1.2.3", 1.2, 3, true}, ScanCase{".5", 0.5, 2, true},
        ScanCase{"0.1", 0.1, 3, true}, ScanCase{"5x", 5, 1, true},
        ScanCase{"00000000000000000000000123", 123, 26, true},
        ScanCase{"123456789012345678", 123456789012345678.0, 18, true},
        // The 19th digit is not used: ...0329 reads as ...0320, a tie between two doubles
        // that goes to the even one, ...0256; all 19 digits would give ...0384.
        ScanCase{"1000000000000000329", 1000000000000000256.0, 19, true},
        ScanCase{"1000000000000000339", 1000000000000000384.0, 19, true},
        ScanCase{"1000000000000000329.9", 1000000000000000256.0, 21, true},
        ScanCase{"1.7976931348623158E308", DBL_MAX, 22, true},
        ScanCase{"4.9406564584124654E-324", std::numeric_limits<double>::denorm_min(), 23, true},
        ScanCase{"1E-400", 0, 6, true}, ScanCase{"-1E-400", 0, 7, true},
        ScanCase{"0E999999", 0, 8, true}, ScanCase{"1E-99999999999999999999", 0, 23, true},
        ScanCase{"&H10", 16, 4, true}, ScanCase{"&h1f", 31, 4, true},
        ScanCase{"  &H10", 16, 6, true}, ScanCase{"&H7FFF", 32767, 6, true},
        ScanCase{"&H10000", 65536, 7, true}, ScanCase{"&H7FFFFFFF", 2147483647.0, 10, true},
        ScanCase{"&H0000000F", 15, 10, true}, ScanCase{"&O17", 15, 4, true},
        ScanCase{"&o17", 15, 4, true}, ScanCase{"&17", 15, 3, true}, ScanCase{"&8", 0, 1, true},
        ScanCase{"&H", 0, 2, true}, ScanCase{"&HG", 0, 2, true}, ScanCase{"&H1 0", 1, 3, true},
        ScanCase{"&HFF-99", 255, 4, true}, ScanCase{"5%", 5, 2, true}, ScanCase{"5 %", 5, 3, true},
        ScanCase{"32767%", 32767, 6, true}, ScanCase{"5&", 5, 2, true},
        ScanCase{"5&H10", 5, 2, true}, ScanCase{"2147483647&", 2147483647.0, 11, true},
        ScanCase{"5#", 5, 2, true}, ScanCase{"5!", 5, 2, true}, ScanCase{"5.5#", 5.5, 4, true},
        ScanCase{"1E3!", 1000, 4, true}, ScanCase{"1.5 #", 1.5, 5, true},
        ScanCase{"&H10000&", 65536, 8, true}, ScanCase{"&H10%", 16, 5, true},
        ScanCase{"5#%", 5, 2, true}));

// Hex and octal values that fit in 16 bits are read as signed 16-bit numbers, larger ones as
// signed 32-bit. So &HFFFF is -1, the next value &H10000 is 65536, and &HFFFFFFFF is -1 again. The
// minus sign counts in the range check of a mark: -32768% is accepted although 32768% is not.
INSTANTIATE_TEST_SUITE_P(
    Negative, ScanNumberTable,
    testing::Values(ScanCase{"-99.4", -99.4, 5, true}, ScanCase{"-.5", -0.5, 3, true},
                    ScanCase{"- 1 5", -15, 5, true}, ScanCase{"-32768%", -32768, 7, true},
                    ScanCase{"-2147483648&", -2147483648.0, 12, true},
                    ScanCase{"&HFFFF", -1, 6, true}, ScanCase{"&H8000", -32768, 6, true},
                    ScanCase{"&HFFFF%", -1, 7, true}, ScanCase{"&HFFFFFFFF", -1, 10, true},
                    ScanCase{"&H80000000", -2147483648.0, 10, true},
                    ScanCase{"&O177777", -1, 8, true}, ScanCase{"&37777777777", -1, 12, true}));

struct ErrorCase {
  const char* text;
  std::int16_t error;
};
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class ScanNumberErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ScanNumberErrors, RaisesError) {
  EXPECT_EQ(errorOf([] { scanNumber(GetParam().text); }), GetParam().error) << GetParam().text;
}

// The marks % and & demand a whole number written without point or exponent, so 5E1% and 1.0& are
// refused although their values are whole; the number must also fit 16 or 32 bits. Overflow is
// kept for values beyond a double or for hex and octal numbers of more than 32 bits.
// 1.797693134862316E308 is DBL_MAX rounded up to sixteen digits, which already lies outside.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanNumberErrors,
    testing::Values(
        ErrorCase{"5.5%", error::typeMismatch}, ErrorCase{"5E1%", error::typeMismatch},
        ErrorCase{"5E%", error::typeMismatch}, ErrorCase{"32768%", error::typeMismatch},
        ErrorCase{"-32769%", error::typeMismatch}, ErrorCase{"1.0&", error::typeMismatch},
        ErrorCase{"5.5&", error::typeMismatch}, ErrorCase{"2147483648&", error::typeMismatch},
        ErrorCase{"-2147483649&", error::typeMismatch}, ErrorCase{"&H10000%", error::typeMismatch},
        ErrorCase{"1E309", error::overflow}, ErrorCase{"-1E309", error::overflow},
        ErrorCase{"10E308", error::overflow}, ErrorCase{"1.797693134862316E308", error::overflow},
        ErrorCase{"1E99999999999999999999", error::overflow},
        ErrorCase{"&H100000000", error::overflow}, ErrorCase{"&O40000000000", error::overflow}));

TEST(ScanNumber, ThousandDigitsBeyondTheDoubleRangeAreOverflow) {
  EXPECT_EQ(errorOf([] { scanNumber(std::string(400, '9')); }), error::overflow);
  // 1 in the 401st decimal place is too small for a double and reads as zero without an error.
  EXPECT_EQ(parseNumber("." + std::string(400, '0') + "1"), 0.0);
  // The 282 digits after the first 18 must still count as powers of ten: 18 ones times 10^282
  // times 10^-299 is about 1.11.
  EXPECT_EQ(parseNumber(std::string(300, '1') + "E-299"),
            1.11111111111111111);  // 18 digits used, the rest only shift the point
}

struct RoundCase {
  double value;
  int result;
};
void PrintTo(const RoundCase& c, std::ostream* os) {
  *os << c.value;
}

class RoundToIntegerTable : public testing::TestWithParam<RoundCase> {};

TEST_P(RoundToIntegerTable, HalvesGoToEven) {
  EXPECT_EQ(roundToInteger(GetParam().value), GetParam().result) << GetParam().value;
}

// 0.49999999999999994 catches rounding done by adding 0.5 and cutting off, since that sum is
// exactly 1 in double arithmetic. 2.5000000000000004 is just past the half and must go up to 3,
// where 2.5 goes to 2.
INSTANTIATE_TEST_SUITE_P(Cases, RoundToIntegerTable,
                         testing::Values(RoundCase{0.5, 0}, RoundCase{1.5, 2}, RoundCase{2.5, 2},
                                         RoundCase{-2.5, -2}, RoundCase{-0.5, 0},
                                         RoundCase{-1.5, -2}, RoundCase{0.49999999999999994, 0},
                                         RoundCase{2.5000000000000004, 3}, RoundCase{-98.5, -98},
                                         RoundCase{9.5, 10}, RoundCase{-99.4, -99},
                                         RoundCase{32767.4, 32767}, RoundCase{-32768.5, -32768},
                                         RoundCase{32766.5, 32766}));

// The limit applies to the rounded value: 32767.5 goes to the even 32768 and is out, and
// -32768.50000001 goes to -32769. NaN compares false with everything, so a check that only looks
// for values outside the limits would let it through.
TEST(RoundToInteger, OutsideSixteenBitsIsOverflow) {
  for (double x :
       {32767.5, -32768.50000001, 40000.0, -40000.0, 1e300, std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(errorOf([x] { roundToInteger(x); }), error::overflow) << x;
  }
}

// The integer prompt reads its entry with "-99" appended and rounds the result.
struct PromptCase {
  const char* entry;
  int result;
};
void PrintTo(const PromptCase& c, std::ostream* os) {
  *os << '"' << c.entry << '"';
}

class PromptEntryTable : public testing::TestWithParam<PromptCase> {};

// An empty or blank entry leaves only the suffix and so gives -99. After a complete number the
// scan stops at the suffix's minus sign, so "5-99" is 5 and "-99-99" is -99.
TEST_P(PromptEntryTable, ReadsWithAppendedMinus99) {
  const std::string text = std::string(GetParam().entry) + "-99";
  EXPECT_EQ(roundToInteger(parseNumber(text)), GetParam().result) << GetParam().entry;
}

// An unfinished exponent takes in the suffix: "5E" becomes 5E-99, which rounds to 0. "-" becomes
// "--99", where the second minus ends the scan with 0, and "abc" gives 0 as well, because the scan
// does not search further on for the suffix.
INSTANTIATE_TEST_SUITE_P(Cases, PromptEntryTable,
                         testing::Values(PromptCase{"", -99}, PromptCase{"   ", -99},
                                         PromptCase{"-99", -99}, PromptCase{"-99.4", -99},
                                         PromptCase{"-98.5", -98}, PromptCase{"9.5", 10},
                                         PromptCase{"5", 5}, PromptCase{"2.5", 2},
                                         PromptCase{"1 0", 10}, PromptCase{"&H10", 16},
                                         PromptCase{"abc", 0}, PromptCase{"5E", 0},
                                         PromptCase{"5D", 0}, PromptCase{"-", 0}));

// The two errors come from different steps. The scan itself refuses 5.5% before it gets to the
// suffix, while 40000 scans without trouble and fails only when it is rounded to sixteen bits.
TEST(PromptEntry, MarkAndOverflowErrors) {
  EXPECT_EQ(errorOf([] { roundToInteger(parseNumber("5.5%-99")); }), error::typeMismatch);
  EXPECT_EQ(errorOf([] { roundToInteger(parseNumber("40000-99")); }), error::overflow);
}

}  // namespace
}  // namespace dq
