#include "console/prompts.h"

#include <algorithm>

#include "console/line_input.h"
#include "console/number_text.h"
#include "platform/text/ascii_text.h"

namespace dq {

std::int16_t promptInteger(Console& console, std::string_view prompt) {
  for (;;) {
    printLine(console, "");
    printText(console, std::string(prompt) + ": ");
    const std::string field = inputStringField(console, "", true);
    // The appended "-99" makes an empty entry read as -99 (asked again) and ends a
    // number that stops at an exponent letter.
    const std::int16_t value = roundToInteger(parseNumber(field + "-99"));
    if (value != -99) return value;
  }
}

std::string promptYesNo(Console& console, std::string_view prompt) {
  for (;;) {
    printLine(console, "");
    printText(console, std::string(prompt) + " (Y/N)");
    const std::string answer = asciiUpper(inputStringField(console, "", true));
    if (answer == "Y" || answer == "N") return answer;
  }
}

std::string showMessageAndWait(Console& console, std::string_view message) {
  return showMessageAndWait(console, message, {});
}

std::string showMessageAndWait(Console& console, std::string_view message,
                               const std::vector<std::string>& details) {
  printLine(console, "");
  printLine(console, message);
  for (const std::string& detail : details) printLine(console, detail);
  printLine(console, "Press <Space Bar> to continue");
  return waitForKey(console);
}

std::string waitForKey(Console& console) {
  // Keys typed ahead are lost: only a key typed after the wait began ends it.
  while (!pollKey(console).empty()) {
  }
  for (;;) {
    std::string key = pollKey(console);
    if (!key.empty()) return key;
    waitForInput(console, -1);
  }
}

void delaySeconds(Console& console, float seconds) {
  const float end = secondsSinceMidnight(console) + seconds;
  const double start = console.clock->monotonicSeconds();
  for (;;) {
    const float left = end - secondsSinceMidnight(console);
    if (!(left > 0) || stopAsked(console)) return;
    // Across midnight the time of day goes back to 0; the monotonic clock still ends
    // the wait after its length.
    const double elapsed = console.clock->monotonicSeconds() - start;
    if (elapsed >= static_cast<double>(seconds)) return;
    const double sleepFor =
        std::min(static_cast<double>(left), static_cast<double>(seconds) - elapsed);
    sleepKeepingKeys(console, sleepFor);
  }
}

}  // namespace dq
