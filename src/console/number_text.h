#pragma once
// Conversions between numbers and text with which every message and command is built:
// the integer, hexadecimal, single and double texts, and the one number reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dq {

// " 5", "-5", " 0".
std::string formatInteger(int n);
// Upper-case hexadecimal, no sign, no leading zeros: 0 -> "0", 0x8100 -> "8100".
std::string formatHex(unsigned value);
// Sign position (blank or "-"), then at most 7 significant digits, fixed or "E" form.
// Infinity and NaN raise UnexpectedError 6 (no arithmetic of the program yields them
// without an overflow).
std::string formatSingle(float x);
// Sign position, then at most 16 significant digits, fixed or "D" form.
std::string formatDouble(double x);

// The significant digits of a real as they are printed: |x| = digits x 10^exponent,
// digits without trailing zeros ("0" with exponent 0 for zero, also negative zero).
struct DecimalDigits {
  bool negative = false;
  std::string digits = "0";
  int exponent = 0;
};
// The correctly rounded 16 significant digits of |x|; for precision 7 they are rounded
// once more to 7 (a first dropped digit of 5 or more carries into the kept ones).
// Precision is 7 or 16. Infinity and NaN raise UnexpectedError 6.
DecimalDigits decimalDigits(double x, int precision);
// The digits in fixed notation with the sign position in front, whatever their size:
// " 1500", "-.0015", " 1.5", never a zero before the point.
std::string fixedText(const DecimalDigits& d);

// The number at the start of a text and where it ended.
struct NumberScan {
  double value = 0;
  std::size_t end = 0;  // index just after the number (and its type mark); 0 when none
  bool found = false;   // some number was read
  // 0, or the error the text is: 6 beyond the double range, 13 a type mark that does not
  // fit its number.
  std::int16_t errorNumber = 0;
};
// Reads the number at the start of text like scanNumber, but tells an error in the result
// instead of raising it: for readers that refuse such a text themselves (a typed integer
// field asks for the line again).
NumberScan readNumberText(std::string_view text);
// Reads the number at the start of text by the program's rules (blanks skipped inside
// the number, &H/&O/& forms, E/D exponents, type marks). Raises UnexpectedError 6 for a
// magnitude beyond the double range and 13 for a type mark that does not fit.
// A number is found when the text starts (after blanks) with a sign, a digit, a point or
// "&"; "-" alone is a number of value 0. A zero result is always +0.
NumberScan scanNumber(std::string_view text);
// The value of scanNumber(text): 0 when the text starts with no number.
double parseNumber(std::string_view text);

// Nearest integer, halves to even; outside -32768..32767 raises UnexpectedError 6.
std::int16_t roundToInteger(double x);

}  // namespace dq
