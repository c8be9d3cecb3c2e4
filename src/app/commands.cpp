#include "app/commands.h"

#include <iostream>

#include "app/view_command.h"

namespace dq {
namespace {

int runHelp(const CommandLine& options) {
  if (options.command.size() == 1) {
    std::cout << usageText();
    return 0;
  }
  const CommandSpec* command =
      options.command.size() == 2 ? findCommand(options.command[1]) : nullptr;
  if (command == nullptr) {
    std::cerr << "dq2270: help takes one command name: "
              << (options.command.size() == 2 ? "unknown command '" + options.command[1] + "'"
                                              : std::string("too many arguments"))
              << "\n"
              << usageText();
    return 2;
  }
  std::cout << commandUsage(*command);
  return 0;
}

constexpr CommandSpec kCommands[] = {
    {"help", "help [COMMAND]", "prints this text, or the usage of one command", "", runHelp},
    {"view", "view FILE", "shows a saved waveform file in the graph, without the instrument",
     "  FILE is a waveform file as S in the graph saves it (C:\\DQ22WFM1.CSV, ...). The key\n"
     "  help page comes first, then the graph with its cursors, zoom, readouts, dots or\n"
     "  vectors, as menu choice 7 shows it; S saves it again, F12 writes a picture. Enter or\n"
     "  Esc ends the program (status 0). No instrument is opened; --gpib is not needed.\n"
     "  A file that is not a waveform file is refused with FILE:LINE: reason (status 2), one\n"
     "  that cannot be read with its cause (status 1).\n",
     runView},
};

}  // namespace

std::span<const CommandSpec> commands() {
  return kCommands;
}

const CommandSpec* findCommand(std::string_view name) {
  for (const CommandSpec& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string commandsUsage() {
  std::string text = "commands:\n";
  for (const CommandSpec& command : kCommands) {
    std::string line = "  " + std::string(command.usage);
    line += line.size() < 20 ? std::string(20 - line.size(), ' ') : "\n" + std::string(20, ' ');
    text += line + std::string(command.summary) + "\n";
  }
  return text;
}

std::string commandUsage(const CommandSpec& command) {
  return "usage: dq2270 [OPTION...] " + std::string(command.usage) + "\n  " +
         std::string(command.summary) + "\n" + std::string(command.details);
}

int runCommand(const CommandLine& options) {
  const CommandSpec* command = findCommand(options.command.front());
  return command->run(options);
}

}  // namespace dq
