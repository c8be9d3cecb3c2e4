// The number reader on any text: it returns a finite value (never -0) and where the number
// ended, or raises error 6 (beyond the double range) or 13 (a type mark that does not fit);
// any other exception ends the fuzzer. Plain decimal texts of at most 18 significant digits
// must read as strtod reads them, and a printed double must read back to itself.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "console/number_text.h"
#include "fuzz_check.h"
#include "platform/unexpected_error.h"

namespace {

using dq::fuzz::check;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// [+-]digits[.digits][(E|D)[+-]digits] with no blanks and at most 18 significant digits,
// rewritten for strtod; nothing for any other text.
bool plainDecimal(std::string_view text, std::string& forStrtod) {
  std::size_t i = 0;
  forStrtod.clear();
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) forStrtod += text[i++];
  std::size_t mantissaDigits = 0;
  std::size_t significant = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (isDigit(c)) {
      ++mantissaDigits;
      if (significant > 0 || c != '0') ++significant;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    forStrtod += c;
  }
  if (mantissaDigits == 0 || significant > 18) return false;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    std::string exponent = "e";
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent += text[i++];
    std::size_t exponentDigits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++exponentDigits) exponent += text[i];
    if (exponentDigits > 6) return false;
    if (exponentDigits > 0) forStrtod += exponent;
  }
  return i == text.size();
}

void checkScan(std::string_view text) {
  dq::NumberScan scan;
  try {
    scan = dq::scanNumber(text);
  } catch (const dq::UnexpectedError& e) {
    check(e.errorNumber == dq::error::overflow || e.errorNumber == dq::error::typeMismatch,
          "scanNumber raised an error other than 6 or 13");
    bool again = false;
    try {
      dq::parseNumber(text);
    } catch (const dq::UnexpectedError& e2) {
      again = e2.errorNumber == e.errorNumber;
    }
    check(again, "parseNumber did not raise what scanNumber raised");
    std::string forStrtod;
    if (plainDecimal(text, forStrtod)) {
      check(e.errorNumber == dq::error::overflow &&
                std::isinf(std::strtod(forStrtod.c_str(), nullptr)),
            "a plain decimal text within the double range was refused");
    }
    return;
  }
  check(std::isfinite(scan.value), "a number read as infinity or NaN");
  check(!(scan.value == 0 && std::signbit(scan.value)), "a number read as -0");
  check(scan.end <= text.size(), "the number ends past the text");
  if (!scan.found) check(scan.end == 0 && scan.value == 0, "no number, but a value or an end");
  if (scan.found) check(scan.end > 0, "a number of no characters");
  const double parsed = dq::parseNumber(text);
  check(std::memcmp(&parsed, &scan.value, sizeof parsed) == 0, "parseNumber != scanNumber");

  // The number's own characters read the same on their own.
  const dq::NumberScan prefix = dq::scanNumber(text.substr(0, scan.end));
  check(prefix.found == scan.found && prefix.end == scan.end && prefix.value == scan.value,
        "the number's own characters read differently without what follows");

  std::string forStrtod;
  if (plainDecimal(text, forStrtod)) {
    const double expected = std::strtod(forStrtod.c_str(), nullptr);
    check(scan.end == text.size(), "a plain decimal text was not read to its end");
    check(scan.value == expected, "a plain decimal text reads differently from strtod");
  }

  // A value printed in the program's double form reads back to within its 16 digits.
  const std::string printed = dq::formatDouble(scan.value);
  const dq::NumberScan back = dq::scanNumber(printed);
  check(back.found && back.end == printed.size(), "a printed double is not one number");
  const double tolerance = std::fmax(1e-15 * std::fabs(scan.value), 1e-323);
  check(std::fabs(back.value - scan.value) <= tolerance, "a printed double reads back wrong");

  // Likewise for the single form with its 7 digits, for values a single can hold.
  if (std::fabs(scan.value) <= std::numeric_limits<float>::max()) {
    const float single = static_cast<float>(scan.value);
    const std::string shown = dq::formatSingle(single);
    const dq::NumberScan read = dq::scanNumber(shown);
    check(read.found && read.end == shown.size(), "a printed single is not one number");
    const double near = std::fmax(6e-7 * std::fabs(single), 1e-45);
    check(std::fabs(read.value - single) <= near, "a printed single reads back wrong");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkScan(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
