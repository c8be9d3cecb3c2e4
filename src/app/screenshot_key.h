#pragma once
// F12: a picture of the screen into the current directory, and a notice for a moment that
// says what became of it (the file's name, or why it was not written).
#include "console/console.h"
#include "platform/pictures/screenshot_log.h"

namespace dq {

// How long the notice shows unless a key takes it away sooner.
inline constexpr double kScreenshotNoticeSeconds = 2.0;

// The notice's text for a picture.
std::string screenshotNoticeText(const Screenshot& shot);

// Writes the picture of the console's screen (without the notice) and shows the notice:
// on the graph's notice row in graphics mode, on the last row in text mode.
void takeScreenshotWithNotice(Console& console, ScreenshotLog& log);

}  // namespace dq
