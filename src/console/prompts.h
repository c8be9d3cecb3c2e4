#pragma once
// The prompt operations that every action uses.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace dq {

// A 16-bit integer other than -99 (see the appended "-99" rule).
std::int16_t promptInteger(Console& console, std::string_view prompt);
// "Y" or "N".
std::string promptYesNo(Console& console, std::string_view prompt);
// A blank line, the message, "Press <Space Bar> to continue", a key; returns the key.
std::string showMessageAndWait(Console& console, std::string_view message);
// The same with rows that explain the message between it and "Press <Space Bar>...".
std::string showMessageAndWait(Console& console, std::string_view message,
                               const std::vector<std::string>& details);
// Discards waiting keys, then waits for a new one and returns it.
std::string waitForKey(Console& console);
// Waits the given seconds (single precision), also across midnight.
void delaySeconds(Console& console, float seconds);

}  // namespace dq
