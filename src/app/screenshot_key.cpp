#include "app/screenshot_key.h"

#include "console/screen_notice.h"
#include "display/graph_screen.h"

namespace dq {

std::string screenshotNoticeText(const Screenshot& shot) {
  if (shot.written) return "Picture saved as " + shot.name;
  return "Picture not saved: " + shot.cause;
}

void takeScreenshotWithNotice(Console& console, ScreenshotLog& log) {
  // A notice already shown is part of the screen the operator sees, and of the picture.
  const Screenshot shot = takeScreenshot(log, console.screen);
  const bool graphics = console.screen.mode == ScreenMode::graphics;
  showNotice(console, graphics ? kNoticeRow : kRows, screenshotNoticeText(shot),
             graphics ? kNoticeColour : kTextColour, kScreenshotNoticeSeconds);
}

}  // namespace dq
