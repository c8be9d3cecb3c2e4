#pragma once
// Pictures of the screen that the operator asked for (F12): each is written as
// dq2270-YYYYMMDD-HHMMSS.png into the current directory, and the files written and the
// failures are listed when the program ends. A failed write never changes the screen.
#include <string>
#include <vector>

#include "platform/screen_model.h"

namespace dq {

struct ScreenshotLog {
  std::vector<std::string> written;
  std::vector<std::string> failures;
};

// What became of one picture.
struct Screenshot {
  bool written = false;
  std::string name;   // the file's name in the current directory
  std::string cause;  // why it was not written, in words
};

// Writes a picture of the screen now, notes the outcome and returns it.
Screenshot takeScreenshot(ScreenshotLog& log, const ScreenModel& screen);
// The lines to show on standard error at the end; empty when no picture was asked for.
std::string screenshotReport(const ScreenshotLog& log);

}  // namespace dq
