#include "console/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/text/ascii_text.h"
#include "platform/unexpected_error.h"

namespace dq {

namespace {

constexpr int kDoubleDigits = 16;
constexpr int kSingleDigits = 7;
// Significant digits of a typed number that take part in its value; further digits
// only move the decimal point.
constexpr std::size_t kMaxReadDigits = 18;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string formatReal(double x, int precision, char exponentLetter) {
  const DecimalDigits d = decimalDigits(x, precision);
  const int n = static_cast<int>(d.digits.size());
  const int e = d.exponent;
  if (e >= -precision && e + n <= precision) return fixedText(d);
  std::string text(1, d.negative ? '-' : ' ');
  text += d.digits[0];
  if (n > 1) {
    text += '.';
    text.append(d.digits, 1);
  }
  const int power = e + n - 1;
  text += exponentLetter;
  text += power < 0 ? '-' : '+';
  const int magnitude = power < 0 ? -power : power;
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
  return text;
}

// Saturating step of a decimal exponent so that absurdly long exponents cannot overflow.
constexpr long long kExponentLimit = 1'000'000'000;
long long clampExponent(long long e) {
  if (e > kExponentLimit) return kExponentLimit;
  if (e < -kExponentLimit) return -kExponentLimit;
  return e;
}

// Reads an optional type mark after a number at pos; blanks before it are skipped like
// blanks inside the number. "%" and "&" must fit the value and its written form.
void readTypeMark(std::string_view text, std::size_t& pos, NumberScan& scan, bool integerForm) {
  std::size_t at = pos;
  while (at < text.size() && isBlankOrLineEnd(text[at])) ++at;
  if (at >= text.size()) return;
  const char c = text[at];
  bool fits = true;
  if (c == '%') {
    fits = integerForm && scan.value >= -32768.0 && scan.value <= 32767.0;
  } else if (c == '&') {
    fits = integerForm && scan.value >= -2147483648.0 && scan.value <= 2147483647.0;
  } else if (c != '#' && c != '!') {
    return;
  }
  if (!fits) {
    scan.errorNumber = error::typeMismatch;
    return;
  }
  pos = at + 1;
  scan.end = pos;
}

// "&H" hexadecimal, "&O" or "&" octal, starting at the "&" at pos. No blanks inside.
NumberScan scanRadixNumber(std::string_view text, std::size_t pos) {
  NumberScan scan;
  scan.found = true;
  ++pos;  // "&"
  unsigned base = 8;
  if (pos < text.size() && asciiUpper(text[pos]) == 'H') {
    base = 16;
    ++pos;
  } else if (pos < text.size() && asciiUpper(text[pos]) == 'O') {
    ++pos;
  }
  std::uint64_t value = 0;
  bool tooLong = false;
  for (; pos < text.size(); ++pos) {
    const char c = asciiUpper(text[pos]);
    unsigned digit = 0;
    if (isDigit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    value = value * base + digit;
    if (value > 0xFFFFFFFFu) {
      tooLong = true;
      value = 0xFFFFFFFFu;  // keep reading the digits; the number is refused anyway
    }
  }
  scan.end = pos;
  if (tooLong) {
    scan.errorNumber = error::overflow;
    return scan;
  }
  if (value <= 0xFFFFu) {
    scan.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  } else {
    scan.value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }
  readTypeMark(text, pos, scan, true);
  return scan;
}

}  // namespace

std::string formatInteger(int n) {
  std::string text = n >= 0 ? " " : "";
  text += std::to_string(n);
  return text;
}

std::string formatHex(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return text;
}

DecimalDigits decimalDigits(double x, int precision) {
  if (!std::isfinite(x)) throw UnexpectedError(error::overflow);
  DecimalDigits d;
  if (x == 0) return d;
  d.negative = x < 0;
  // glibc prints the exact binary value correctly rounded: "d.ddddddddddddddde+XX".
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15e", std::fabs(x));
  std::string digits;
  const char* p = buffer;
  for (; *p != 'e'; ++p) {
    if (isDigit(*p)) digits += *p;
  }
  int exponent = std::atoi(p + 1) - (kDoubleDigits - 1);
  if (precision < kDoubleDigits) {
    // Round the 16 printed digits, not the binary value, to the shorter precision.
    const bool roundUp = digits[static_cast<std::size_t>(precision)] >= '5';
    digits.resize(static_cast<std::size_t>(precision));
    exponent += kDoubleDigits - precision;
    if (roundUp) {
      std::size_t i = digits.size();
      while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
      if (i == 0) {
        // All nines: 9999999 -> 1000000 and one more power of ten.
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++exponent;
      } else {
        ++digits[i - 1];
      }
    }
  }
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  d.digits = std::move(digits);
  d.exponent = exponent;
  return d;
}

std::string fixedText(const DecimalDigits& d) {
  std::string text(1, d.negative ? '-' : ' ');
  const int n = static_cast<int>(d.digits.size());
  const int e = d.exponent;
  if (e >= 0) {
    text += d.digits;
    text.append(static_cast<std::size_t>(e), '0');
  } else if (e + n > 0) {
    const auto whole = static_cast<std::size_t>(e + n);
    text.append(d.digits, 0, whole);
    text += '.';
    text.append(d.digits, whole);
  } else {
    text += '.';
    text.append(static_cast<std::size_t>(-(e + n)), '0');
    text += d.digits;
  }
  return text;
}

std::string formatSingle(float x) {
  return formatReal(x, kSingleDigits, 'E');
}

std::string formatDouble(double x) {
  return formatReal(x, kDoubleDigits, 'D');
}

NumberScan readNumberText(std::string_view text) {
  NumberScan scan;
  std::size_t pos = 0;
  // Next character that is not a blank, upper case; '\0' at the end of the text.
  auto peek = [&]() -> char {
    while (pos < text.size() && isBlankOrLineEnd(text[pos])) ++pos;
    return pos < text.size() ? asciiUpper(text[pos]) : '\0';
  };
  auto take = [&] {
    ++pos;
    scan.end = pos;
    scan.found = true;
  };

  char c = peek();
  if (c == '&') return scanRadixNumber(text, pos);

  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    take();
  }

  std::string significant;   // at most kMaxReadDigits digits, no leading zeros
  long long pointShift = 0;  // value = significant x 10^(pointShift + exponent)
  bool seenPoint = false;
  for (c = peek();; c = peek()) {
    if (isDigit(c)) {
      take();
      if (significant.empty() && c == '0') {
        if (seenPoint) --pointShift;  // zero between the point and the first digit
      } else if (significant.size() < kMaxReadDigits) {
        significant += c;
        if (seenPoint) --pointShift;
      } else if (!seenPoint) {
        ++pointShift;  // unused digit before the point still counts for the magnitude
      }
    } else if (c == '.' && !seenPoint) {
      take();
      seenPoint = true;
    } else {
      break;
    }
  }
  if (!scan.found) return scan;

  bool hasExponent = false;
  long long exponent = 0;
  if (c == 'E' || c == 'D') {
    take();
    hasExponent = true;
    bool exponentNegative = false;
    c = peek();
    if (c == '+' || c == '-') {
      exponentNegative = c == '-';
      take();
    }
    for (c = peek(); isDigit(c); c = peek()) {
      take();
      exponent = clampExponent(exponent * 10 + (c - '0'));
    }
    if (exponentNegative) exponent = -exponent;
  }

  double value = 0;
  if (!significant.empty()) {
    const long long power = clampExponent(pointShift + exponent);
    const long long magnitude = power + static_cast<long long>(significant.size());
    if (magnitude > 400) {
      scan.errorNumber = error::overflow;
      return scan;
    }
    if (magnitude >= -400) {
      // A clean decimal text that strtod rounds to the nearest double.
      const std::string clean = significant + "e" + std::to_string(power);
      value = std::strtod(clean.c_str(), nullptr);
      if (std::isinf(value)) {
        scan.errorNumber = error::overflow;
        return scan;
      }
    }
    if (negative) value = -value;
  }
  scan.value = value == 0 ? 0.0 : value;
  readTypeMark(text, pos, scan, !seenPoint && !hasExponent);
  return scan;
}

NumberScan scanNumber(std::string_view text) {
  NumberScan scan = readNumberText(text);
  if (scan.errorNumber != 0) throw UnexpectedError(scan.errorNumber);
  return scan;
}

double parseNumber(std::string_view text) {
  return scanNumber(text).value;
}

std::int16_t roundToInteger(double x) {
  double r = std::floor(x);
  const double fraction = x - r;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(r, 2.0) != 0)) r += 1;
  if (!(r >= -32768.0 && r <= 32767.0)) throw UnexpectedError(error::overflow);
  return static_cast<std::int16_t>(r);
}

}  // namespace dq
