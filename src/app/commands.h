#pragma once
// The commands that follow the options on the command line ("dq2270 help view"), in one
// table: each with its usage, what it does and the function that runs it. Without a
// command the program is the interactive one.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/command_session.h"

namespace dq {

struct CommandSpec {
  std::string_view name;     // the command word
  std::string_view usage;    // what follows the options: "help [COMMAND]"
  std::string_view summary;  // one line: what it does
  std::string_view details;  // more lines for "dq2270 help COMMAND"; may be empty
  // Runs the command; options.command holds its word and its arguments. The exit status.
  int (*run)(const CommandLine& options);
  // For a command that talks to the DQ2270, instead of run: reads its arguments into the
  // work that runs on the digitizer opened as start-up opens it.
  PreparedCommand (*prepare)(const CommandLine& options) = nullptr;
};

std::span<const CommandSpec> commands();
const CommandSpec* findCommand(std::string_view name);

// The help texts' width, and the column where the words of an entry begin.
inline constexpr std::size_t kHelpWidth = 80;
inline constexpr std::size_t kHelpIndent = 20;

// Lays words out after lead in lines of at most kHelpWidth columns, continuation lines
// indented by indent; a word longer than a line stands alone on its line. No final newline.
std::string wrapHelpWords(const std::string& lead, const std::vector<std::string>& words,
                          std::size_t indent);
// Words split at blanks.
std::vector<std::string> splitWords(std::string_view text);

// The commands' lines of the usage text.
std::string commandsUsage();
// The usage of one command: its synopsis, summary and details.
std::string commandUsage(const CommandSpec& command);

// Runs options.command (which the command line has checked names a command).
int runCommand(const CommandLine& options);

}  // namespace dq
