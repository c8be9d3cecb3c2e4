// Each command for scripts makes exactly the driver calls of the menu choice it mirrors,
// against the built-in simulator: the same commands to the same units in the same order,
// the same reads of the same sizes, the same polls; and it writes the same file.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/main_menu.h"
#include "app/recording_driver.h"
#include "app/start_up.h"
#include "platform/files/dos_path.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace dq {
namespace {

using testing::RecordingDriver;

SimScenario instantScenario() {
  SimScenario scenario;
  scenario.timing.factor = 0;  // every poll finds the operation done
  return scenario;
}

struct Case {
  const char* name;
  std::vector<std::string> command;  // what follows the options; FILE for the settings file
  std::vector<int> choices;          // the menu choices it mirrors, in order
  std::vector<std::string> keys;     // what the operator types at them
};

// The menu choices, run on the digitizer opened as start-up opens it, with C: on dir.
std::vector<std::string> menuCalls(const Case& c, const std::filesystem::path& dir) {
  RecordingDriver driver(instantScenario());
  testing::ScriptedConsole screen;
  for (const std::string& key : c.keys) screen.presenter.keysOnWait.push_back(key);
  DriveMap drives;
  drives.add('C', dir);
  ProgramState state;
  Program program{state, screen.console, driver, &drives};
  openDigitizer(program);
  for (int choice : c.choices) dispatchChoice(program, choice);
  EXPECT_TRUE(screen.presenter.keysOnWait.empty()) << c.name << ": keys left over";
  return driver.calls;
}

// The command, on the digitizer opened by the command's own start-up.
std::vector<std::string> commandCalls(const Case& c, const std::filesystem::path& file) {
  RecordingDriver driver(instantScenario());
  CommandLine options;
  for (const std::string& word : c.command) {
    options.command.push_back(word.starts_with("FILE") ? file.string() + word.substr(4) : word);
  }
  const CommandSpec* spec = findCommand(options.command.front());
  EXPECT_NE(spec, nullptr);
  const PreparedCommand prepared = spec->prepare(options);
  EXPECT_TRUE(prepared.work) << c.name;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = runOnDriver(options, driver, prepared.work);
  ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0) << c.name << ": " << err;
  EXPECT_EQ(err, "") << c.name;
  return driver.calls;
}

TEST(CommandMirror, EachCommandMakesTheDriverCallsOfItsMenuChoice) {
  const Case cases[] = {
      {"poll", {"poll"}, {2}, {" "}},
      {"poll --json", {"poll", "--json"}, {2}, {" "}},
      {"init", {"init"}, {3}, {}},
      {"init --timeout", {"init", "--timeout", "30"}, {3}, {}},
      {"settings store", {"settings", "store", "FILE"}, {1}, {"S", "\r", "1", "\r", " "}},
      {"acquire atc", {"acquire", "atc"}, {5}, {" "}},
      {"acquire average 16", {"acquire", "average", "16"}, {6}, {"1", "6", "\r"}},
      {"acquire average 1", {"acquire", "average", "1", "-o", "FILE"}, {6}, {"1", "\r"}},
      {"acquire atc --ground", {"acquire", "atc", "--ground"}, {4, 5}, {"Y", "\r", " ", " "}},
      {"acquire atc --count 3",
       {"acquire", "atc", "--count", "3", "-o", "FILE{n}"},
       {5, 5, 5},
       {" ", " ", " "}},
      {"acquire average 64 --ground --count 2",
       {"acquire", "average", "64", "--ground", "--count=2", "-o", "FILE{n}", "--timeout", "5"},
       {4, 6, 6},
       {"Y", "\r", " ", "6", "4", "\r", "6", "4", "\r"}},
  };
  for (const Case& c : cases) {
    testing::TempDir menuDir, commandDir;
    const std::vector<std::string> menu = menuCalls(c, menuDir.path);
    const std::vector<std::string> command = commandCalls(c, commandDir.path / "DQ22SET.1");
    EXPECT_EQ(command, menu) << c.name;
    EXPECT_GT(menu.size(), 5u) << c.name;  // more than the start-up alone
  }
}

// A store and a recall of the same file: the command's file is byte for byte the menu's,
// and recalling it makes the menu's recall calls.
TEST(CommandMirror, SettingsFilesAreTheMenusOwn) {
  testing::TempDir menuDir, commandDir;
  const Case store{"store", {"settings", "store", "FILE"}, {1}, {"S", "\r", "1", "\r", " "}};
  menuCalls(store, menuDir.path);
  commandCalls(store, commandDir.path / "DQ22SET.1");
  const std::string stored = testing::readFile(commandDir.path / "DQ22SET.1");
  EXPECT_EQ(stored, testing::readFile(menuDir.path / "DQ22SET.1"));
  EXPECT_EQ(stored.substr(0, 8), "MODE DIG");

  const Case recall{"recall", {"settings", "recall", "FILE"}, {1}, {"R", "\r", "1", "\r", " "}};
  EXPECT_EQ(commandCalls(recall, commandDir.path / "DQ22SET.1"), menuCalls(recall, menuDir.path));
}

}  // namespace
}  // namespace dq
