#pragma once
// Texts of measured values: four significant digits with an SI prefix and the unit, such
// as "199.2 mV", "3.906 µs" or "1.234 kHz", and "n/a" for a value that is not defined.
#include <optional>
#include <string>
#include <string_view>

namespace dq {

// Where a text goes: the screen model's PC character set (micro is code 0xE6) or UTF-8
// output (micro is U+00B5).
enum class TextCharset { screen, utf8 };

// The value rounded to 4 significant digits as printf's "%.3e" rounds it, written with
// the prefix (p n µ m, none, k M G) that leaves 1 to 3 digits before the point, a blank
// and the unit: "-45.67 mV", "0.000 V", "1.000 kHz" for 999.96 Hz. A value beyond the
// prefixes keeps its "%.3e" form ("1.000e+15 V"); infinity and NaN give "n/a".
std::string formatValue(double value, std::string_view unit, TextCharset charset);
// The same, with "n/a" for nothing.
std::string formatValue(std::optional<double> value, std::string_view unit, TextCharset charset);

}  // namespace dq
