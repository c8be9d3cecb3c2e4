#include "platform/pictures/screenshot_log.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/pictures/png_writer.h"

namespace dq {
namespace {

// The picture's name: the time of day, with -2, -3, ... when that name is taken (two
// pictures within a second, or a file of an earlier run).
std::string freshName() {
  const std::string base = screenshotFileName(std::time(nullptr));
  std::string name = base;
  std::error_code ignored;
  for (int n = 2; std::filesystem::exists(name, ignored); ++n) {
    name = base.substr(0, base.size() - 4) + "-" + std::to_string(n) + ".png";
  }
  return name;
}

}  // namespace

Screenshot takeScreenshot(ScreenshotLog& log, const ScreenModel& screen) {
  const std::string name = freshName();
  Screenshot shot;
  shot.name = name;
  // Written under a temporary name and renamed when complete, so that nobody ever sees a
  // half-written picture under the real name.
  const std::string partial = "." + name + ".part";
  std::string errorText;
  if (!writeScreenPng(screen, partial, errorText)) {
    std::remove(partial.c_str());
    log.failures.push_back(name + ": " + errorText);
    // The cause without the temporary file's name in front.
    const std::string prefix = partial + ": ";
    shot.cause = errorText.rfind(prefix, 0) == 0 ? errorText.substr(prefix.size()) : errorText;
    return shot;
  }
  std::error_code renamed;
  std::filesystem::rename(partial, name, renamed);
  if (renamed) {
    std::remove(partial.c_str());
    log.failures.push_back(name + ": " + renamed.message());
    shot.cause = renamed.message();
    return shot;
  }
  log.written.push_back(name);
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
