#pragma once
// The measurements of a record as the commands for scripts print them: one "NAME VALUE"
// line per item of the graph's strips, then the period; or one JSON object with every
// number in its shortest round-trip text.
#include <string>
#include <string_view>

#include "analysis/measurement.h"

namespace dq {

// "Vpp 199.2 mV\n" ... "Freq 4.000 kHz\n", then "Period 250.0 µs\n" (UTF-8).
std::string measurementLines(const Measurements& m);

// {"file": FILE, "points": [a, b], "n": ..., "min": ..., ..., "frequency": ...} on one
// line without its line end; null for a value that is not defined or not finite.
std::string measurementJson(std::string_view file, const Measurements& m);

}  // namespace dq
