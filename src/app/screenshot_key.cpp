#include "app/screenshot_key.h"

#include "console/screen_notice.h"
#include "display/graph_screen.h"

namespace dq {

std::string screenshotNoticeText(const Screenshot& shot) {
  if (shot.written) return "Picture saved as " + shot.name;
  return "Picture not saved: " + shot.cause;
}

void takeScreenshotWithNotice(Console& console, ScreenshotLog& log) {
  // The picture is of the program's screen: the notice of an earlier picture is not part
  // of it (a notice until the next key, such as S's in the graph, is).
  dismissMomentNotice(console);
  const Screenshot shot = takeScreenshot(log, console.screen);
  const bool graphics = console.screen.mode == ScreenMode::graphics;
  const std::string text = screenshotNoticeText(shot);
  showMomentNotice(console, graphics ? kNoticeRow : kRows, graphics ? graphNoticeText(text) : text,
                   graphics ? kNoticeColour : kTextColour, kScreenshotNoticeSeconds);
}

}  // namespace dq
