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
std::string formatSingle(float x);
// Sign position, then at most 16 significant digits, fixed or "D" form.
std::string formatDouble(double x);

// The number at the start of a text and where it ended.
struct NumberScan {
  double value = 0;
  std::size_t end = 0;  // index just after the number (and its type mark); 0 when none
  bool found = false;   // some number was read
};
// Reads the number at the start of text by the program's rules (blanks skipped inside
// the number, &H/&O/& forms, E/D exponents, type marks). Raises UnexpectedError 6 for a
// magnitude beyond the double range and 13 for a type mark that does not fit.
NumberScan scanNumber(std::string_view text);
// The value of scanNumber(text): 0 when the text starts with no number.
double parseNumber(std::string_view text);

// Nearest integer, halves to even; outside -32768..32767 raises UnexpectedError 6.
std::int16_t roundToInteger(double x);

}  // namespace dq
