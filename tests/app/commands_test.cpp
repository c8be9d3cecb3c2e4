#include "app/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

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

// Help that fits an 80-column terminal: the usage with every option and command, and each
// command's own usage, whichever commands the table holds.
TEST(Commands, NoHelpLinePassesEightyColumns) {
  std::vector<std::pair<std::string, std::string>> texts{{"--help", usageText()}};
  for (const CommandSpec& command : commands()) {
    texts.emplace_back("help " + std::string(command.name), commandUsage(command));
  }
  for (const auto& [what, text] : texts) {
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      const std::string line = text.substr(start, end - start);
      EXPECT_LE(line.size(), 80u) << what << ": " << line;
      start = end + 1;
    }
  }
}

// The usage's words break between the forms of --gpib and the words of a summary, never
// inside one, and every form is there.
TEST(Commands, HelpWordsWrapBetweenWords) {
  EXPECT_EQ(
      wrapHelpWords("  x ", splitWords(std::string(30, 'a') + "  " + std::string(50, 'b')), 4),
      "  x " + std::string(30, 'a') + "\n    " + std::string(50, 'b'));
  EXPECT_EQ(wrapHelpWords("lead\n  ", {"one", "two"}, 2), "lead\n  one two");
  const std::string usage = usageText();
  for (const char* form : {"sim |", "sim:FILE |", "none |", "prologix:HOST[:PORT] |",
                           "prologix:/dev/DEVICE[,baud=N] |", "linux-gpib"}) {
    EXPECT_NE(usage.find(form), std::string::npos) << form << "\n" << usage;
  }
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
