#include "acquire/scale_factors.h"

#include <cmath>
#include <string>

#include "console/console.h"
#include "console/number_text.h"
#include "platform/unexpected_error.h"
#include "session/transfer.h"

namespace dq {
namespace {

constexpr std::size_t kAnswerLength = 30;
constexpr std::size_t kFieldLength = 15;
constexpr double kCountsPerDivision = 64.0;
// 51.2 points per division as the single-precision constant the factor has always been
// divided by: exactly 51.200000762939453125, not the double nearest 51.2.
constexpr double kPointsPerDivision = static_cast<double>(51.2f);

double askValue(Program& program, std::string_view query) {
  std::string answer(kAnswerLength, ' ');
  sendCommand(program, query);
  readResponse(program, answer);
  return scaleAnswerValue(answer);
}

float toSingle(double value) {
  const float single = static_cast<float>(value);
  if (std::isinf(single)) throw UnexpectedError(error::overflow);
  return single;
}

}  // namespace

double scaleAnswerValue(std::string_view answer) {
  const std::size_t blank = answer.find(' ');
  if (blank == std::string_view::npos) throw UnexpectedError(error::illegalFunctionCall);
  return parseNumber(answer.substr(blank, kFieldLength));
}

void queryScaleFactors(Program& program) {
  printLine(program.console, "Reading scale factors");
  const double volts = askValue(program, "VS1?");
  const double seconds = askValue(program, "HS1?");
  program.state.verticalScale = toSingle(volts / kCountsPerDivision);
  program.state.horizontalScale = seconds / kPointsPerDivision;
}

}  // namespace dq
