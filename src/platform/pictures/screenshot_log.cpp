#include "platform/pictures/screenshot_log.h"

#include <ctime>

#include "platform/files/dos_path.h"
#include "platform/files/file_errors.h"
#include "platform/files/new_file.h"
#include "platform/pictures/png_writer.h"

namespace dq {
namespace {

// Names tried after the time of day's own is taken (two pictures within a second, or a
// file of an earlier run): -2, -3, ...
constexpr int kMostNames = 1000;

}  // namespace

Screenshot takeScreenshot(ScreenshotLog& log, const ScreenModel& screen) {
  const std::string base = screenshotFileName(std::time(nullptr));
  Screenshot shot;
  shot.name = base;
  std::string bytes;
  std::string errorText;
  if (!encodeScreenPng(screen, bytes, errorText)) {
    log.failures.push_back(base + ": " + errorText);
    shot.cause = errorText;
    return shot;
  }
  // Written as a new file of the current folder through the file layer's safe writer: a
  // temporary file renamed when complete, so that nobody ever sees a half-written picture
  // under the real name, never in place of a file, and never through another user's link.
  HostPath host;
  host.directory = ".";
  FileFailure failure{error::fileAlreadyExists};
  for (int n = 1; n <= kMostNames && failure.number == error::fileAlreadyExists; ++n) {
    shot.name = n == 1 ? base : base.substr(0, base.size() - 4) + "-" + std::to_string(n) + ".png";
    host.name = shot.name;
    failure = writeNewHostFile(host, bytes);
  }
  if (failure) {
    shot.cause = fileFailureWords(failure);
    log.failures.push_back(shot.name + ": " + shot.cause);
    return shot;
  }
  log.written.push_back(shot.name);
  shot.written = true;
  return shot;
}
std::string screenshotReport(const ScreenshotLog& log) {
  std::string report;
  for (const auto& name : log.written) report += "dq2270: wrote " + name + "\n";
  for (const auto& failure : log.failures) report += "dq2270: could not write " + failure + "\n";
  return report;
}

}  // namespace dq
