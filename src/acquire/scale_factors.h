#pragma once
// The vertical and horizontal scale factors that turn sample counts into volts and point
// numbers into seconds, asked of the unit that is selected.
#include <string_view>

#include "program/program_state.h"
#include "session/transfer.h"

namespace dq {

// The value in an answer buffer: the 15 characters from its first blank on, read as a
// number (0 when they hold none). A buffer without a blank is UnexpectedError 5.
double scaleAnswerValue(std::string_view answer);

// Prints "Reading scale factors", asks "VS1?" and "HS1?" and stores volts per count
// (answer / 64, single precision) and seconds per point (answer / 51.2 in single
// precision, divided at double precision). The outcome: the first failed transfer.
Outcome queryScaleFactors(Program& program);

}  // namespace dq
