/*
 * Checks where the window plugin is looked for and what the loader answers for a missing, unusable
 * or working one. The candidates are worked out from the path of the program alone, so the tests
 * pass paths in a temporary directory where no program exists and place, or leave out, a file at a
 * candidate path. A failed load shows as a null table together with an error text, and a good one
 * as a table with a version and entry functions. The tests that need real libraries are compiled
 * only when the build supplies their paths.
 */
#include "platform/window/window_plugin_loader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace dq::test {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

TEST(WindowPluginLoader, LooksNextToTheProgramThenInTheLibraryDirectory) {
  const std::vector<std::string> installed = windowPluginCandidates("/usr/bin/dq2270");
  ASSERT_EQ(installed.size(), 2u);
  EXPECT_EQ(installed[0], "/usr/bin/dq2270-window.so");
  // Only the two ends of the path are fixed; the part between them may differ from one system to
  // another.
  EXPECT_TRUE(installed[1].starts_with("/usr/lib/")) << installed[1];
  EXPECT_TRUE(installed[1].ends_with("/dq2270/dq2270-window.so")) << installed[1];
  EXPECT_EQ(windowPluginCandidates("/home/a/src/build/dq2270")[0],
            "/home/a/src/build/dq2270-window.so");
}

TEST(WindowPluginLoader, WithoutThePluginNamesThePackage) {
  TempDir dir;
  std::string errorText;
  const WindowPlugin plugin = loadWindowPlugin((dir.path / "dq2270").string(), errorText);
  EXPECT_EQ(plugin.table, nullptr);
  EXPECT_EQ(errorText, kWindowNotInstalled);
  // The comparison above would hold for whatever the constant says, so this one makes sure that
  // the text names what to install.
  EXPECT_NE(errorText.find("dq2270-window"), std::string::npos);
}

TEST(WindowPluginLoader, RefusesAFileThatIsNotALibrary) {
  TempDir dir;
  const fs::path file = dir.path / "dq2270-window.so";
  writeFile(file, "not a library\n");
  std::string errorText;
  const WindowPlugin plugin = loadWindowPlugin((dir.path / "dq2270").string(), errorText);
  EXPECT_EQ(plugin.table, nullptr);
  EXPECT_TRUE(errorText.starts_with("cannot load the window display " + file.string() + ": "))
      << errorText;
  // The reason after the colon comes from the system and is not compared, but the message has to
  // stay on one line.
  EXPECT_EQ(errorText.find('\n'), std::string::npos);
}

#if defined(DQ_WINDOW_PLUGIN_BUILT) && defined(DQ_OTHER_LIBRARY)
TEST(WindowPluginLoader, RefusesALibraryWithoutTheEntryPoint) {
  TempDir dir;
  // A real library under the plugin's name: opening it works, so the refusal has to come from the
  // missing entry point. The message names the link, not the library behind it.
  const fs::path link = dir.path / "dq2270-window.so";
  fs::create_symlink(DQ_OTHER_LIBRARY, link);
  std::string errorText;
  const WindowPlugin plugin = loadWindowPlugin((dir.path / "dq2270").string(), errorText);
  EXPECT_EQ(plugin.table, nullptr);
  EXPECT_EQ(errorText, link.string() + " is not the window display of dq2270");
}

// The plugin of this build, where an installed program finds it: bin/../lib/.../dq2270/.
TEST(WindowPluginLoader, LoadsThePluginWhereThePackageInstallsIt) {
  TempDir dir;
  const fs::path program = dir.path / "bin" / "dq2270";
  // The second candidate, in the library directory beside bin. Nothing is placed at the first one,
  // so the loader has to go on past a missing file.
  const fs::path installed = windowPluginCandidates(program.string())[1];
  fs::create_directories(installed.parent_path());
  fs::create_symlink(DQ_WINDOW_PLUGIN_BUILT, installed);
  std::string errorText;
  const WindowPlugin plugin = loadWindowPlugin(program.string(), errorText);
  // Fatal, because the table is read next; the loader's own error text explains a failure.
  ASSERT_NE(plugin.table, nullptr) << errorText;
  EXPECT_STREQ(plugin.table->versionText, DQ_VERSION);
  ASSERT_NE(plugin.table->openPresenter, nullptr);
  ASSERT_NE(plugin.table->displayReachable, nullptr);
}
#else
// Has the name of the real test, so a build without the plugin reports that test as skipped.
TEST(WindowPluginLoader, LoadsThePluginWhereThePackageInstallsIt) {
  GTEST_SKIP() << "built without the window plugin (no SDL2)";
}
#endif

}  // namespace
}  // namespace dq::test
