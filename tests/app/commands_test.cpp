#include "app/commands.h"

#include <gtest/gtest.h>

#include <string>

namespace dq {
namespace {

// Every command of the table is in the usage text and has its own usage, which help prints.
TEST(Commands, EveryCommandIsDescribed) {
  const std::string usage = usageText();
  for (const CommandSpec& command : commands()) {
    EXPECT_NE(usage.find("  " + std::string(command.usage)), std::string::npos) << command.name;
    EXPECT_EQ(findCommand(command.name), &command);
    const std::string own = commandUsage(command);
    EXPECT_EQ(own.rfind("usage: dq2270 [OPTION...] " + std::string(command.usage) + "\n", 0), 0u)
        << own;
  }
  EXPECT_EQ(findCommand("nonesuch"), nullptr);
}

TEST(Commands, HelpOfAnUnknownCommandIsRefused) {
  CommandLine options;
  options.command = {"help", "nonesuch"};
  testing::internal::CaptureStderr();
  EXPECT_EQ(runCommand(options), 2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("dq2270: help takes one command name: unknown command 'nonesuch'\n", 0), 0u)
      << err;
}

}  // namespace
}  // namespace dq
