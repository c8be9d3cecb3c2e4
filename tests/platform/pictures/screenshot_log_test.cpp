/*
 * Takes screenshots into a temporary current directory and checks the log's lists of written and
 * failed files and the report made from them. The current directory belongs to the whole process,
 * so these tests must not run beside others in threads of the same process.
 */
#include "platform/pictures/screenshot_log.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace dq {
namespace {

// Runs in a directory of its own, since pictures go into the current directory.
struct InTemporaryDirectory {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::path dir;
  InTemporaryDirectory() {
    // mkdtemp replaces the X's in place, so it needs a writable array, not a literal.
    char pattern[] = "/tmp/dq2270-shot-XXXXXX";
    dir = mkdtemp(pattern);
    std::filesystem::current_path(dir);
  }
  ~InTemporaryDirectory() {
    // The directory is left before it is deleted, so that the process does not stay in a removed
    // one.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
  }
};

TEST(ScreenshotLog, PicturesGetDistinctNamesAndLeaveNoPartialFile) {
  InTemporaryDirectory here;
  ScreenModel screen;
  ScreenshotLog log;
  takeScreenshot(log, screen);
  takeScreenshot(log, screen);
  ASSERT_EQ(log.written.size(), 2u);
  // Both shots can fall within one second, so a time in seconds alone would not tell them apart.
  EXPECT_NE(log.written[0], log.written[1]);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(here.dir)) {
    EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 2);
  EXPECT_EQ(screenshotReport(log),
            "dq2270: wrote " + log.written[0] + "\ndq2270: wrote " + log.written[1] + "\n");
}

TEST(ScreenshotLog, AFailedWriteIsReportedAndTheNextOneStillWorks) {
  InTemporaryDirectory here;
  // A current directory that was removed refuses every new file, even to root.
  const auto gone = here.dir / "gone";
  std::filesystem::create_directory(gone);
  std::filesystem::current_path(gone);
  std::filesystem::remove(gone);
  ScreenModel screen;
  ScreenshotLog log;
  takeScreenshot(log, screen);
  EXPECT_TRUE(log.written.empty());
  ASSERT_EQ(log.failures.size(), 1u);
  // rfind with position 0 tests for a prefix, as the rest of the name depends on the time.
  EXPECT_EQ(screenshotReport(log).rfind("dq2270: could not write dq2270-", 0), 0u)
      << screenshotReport(log);
  std::filesystem::current_path(here.dir);
  takeScreenshot(log, screen);
  EXPECT_EQ(log.written.size(), 1u);
}

}  // namespace
}  // namespace dq
