// dq2270: the operator program for the DQ2270 transient digitizer.
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/interactive.h"
#include "app/standard_output.h"
#include "platform/standard_descriptors.h"

int main(int argc, char** argv) {
  using namespace dq;
  // First of all, before anything opens a file: a closed descriptor 0, 1 or 2 would be
  // taken by the next one opened.
  const ClosedStandardDescriptors closed = openClosedStandardDescriptors();
  const ParsedCommandLine parsed =
      parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    std::cerr << "dq2270: " << parsed.error << "\n" << usageText();
    return 2;
  }
  CommandLine options = *parsed.options;
  options.standardOutputClosed = closed.output;
  if (options.help) return printStandardOutput(options, usageText()) ? 0 : 1;
  if (options.version) return printStandardOutput(options, versionText()) ? 0 : 1;
  return options.command.empty() ? runInteractive(options) : runCommand(options);
}
