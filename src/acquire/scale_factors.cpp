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

// The value of the answer to the query; a failed transfer leaves the answer as far as it
// came (all blank: 0), and the failure goes into the outcome.
double askValue(Program& program, std::string_view query, Outcome& outcome) {
  std::string answer(kAnswerLength, ' ');
  outcome.note(sendCommand(program, query));
  outcome.note(readResponse(program, answer));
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

Outcome queryScaleFactors(Program& program) {
  printLine(program.console, "Reading scale factors");
  Outcome outcome;
  const double volts = askValue(program, "VS1?", outcome);
  const double seconds = askValue(program, "HS1?", outcome);
  program.state.verticalScale = toSingle(volts / kCountsPerDivision);
  program.state.horizontalScale = seconds / kPointsPerDivision;
  return outcome;
}

}  // namespace dq
