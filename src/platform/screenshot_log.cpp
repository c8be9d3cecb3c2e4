/*
 * Saves the screen under a name built from the local time and not yet in the log's written list,
 * then records the name or the failure for screenshotReport to list.
 */
#include "platform/screenshot_log.h"

#include <algorithm>
#include <ctime>

#include "platform/png_writer.h"

namespace dq {

void takeScreenshot(ScreenshotLog& log, const ScreenModel& screen) {
  std::string name = screenshotFileName(std::time(nullptr));
  // Two pictures within one second get distinct names.
  for (int n = 2; std::find(log.written.begin(), log.written.end(), name) != log.written.end(); ++n) {
    // Rebuilt each round so that suffixes do not pile up: "-3" replaces "-2".
    name = screenshotFileName(std::time(nullptr));
    // The last 4 characters are ".png", so the number goes before the extension.
    name.insert(name.size() - 4, "-" + std::to_string(n));
  }
  std::string errorText;
  if (writeScreenPng(screen, name, errorText)) {
    log.written.push_back(name);
  } else {
    log.failures.push_back(name + ": " + errorText);
  }
}

std::string screenshotReport(const ScreenshotLog& log) {
  std::string report;
  for (const auto& name : log.written) report += "dq2270: wrote " + name + "\n";
  for (const auto& failure : log.failures) report += "dq2270: could not write " + failure + "\n";
  return report;
}

}  // namespace dq
