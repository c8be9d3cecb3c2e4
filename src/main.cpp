// dq2270: the operator program for the DQ2270 transient digitizer.
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/interactive.h"

int main(int argc, char** argv) {
  using namespace dq;
  const ParsedCommandLine parsed =
      parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    std::cerr << "dq2270: " << parsed.error << "\n" << usageText();
    return 2;
  }
  const CommandLine& options = *parsed.options;
  if (options.help) {
    std::cout << usageText();
    return 0;
  }
  if (options.version) {
    std::cout << versionText();
    return 0;
  }
  return options.command.empty() ? runInteractive(options) : runCommand(options);
}
