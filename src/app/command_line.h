#pragma once
// The command line: the options that choose the platform layers and the GPIB backend, read
// from one table that also gives the usage text, and the command words that follow them.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/terminal_presenter.h"
#include "program/program_state.h"
#include "storage/waveform_history.h"

namespace dq {

enum class DisplayChoice { automatic, terminal, window };

struct CommandLine {
  std::string gpib = "sim";  // a value of the backends table (gpib_choice.h)
  bool gpibGiven = false;
  DisplayChoice display = DisplayChoice::automatic;
  GraphicsChoice graphics = GraphicsChoice::automatic;
  std::vector<std::pair<char, std::string>> drives;  // --drive C=DIR, in order
  std::string traceFile;
  DeviceAddresses addresses;                 // --address PAD[,SAD]; 0 and 0 without it
  long historyDepth = kDefaultHistoryDepth;  // --history N: the newest records kept in the history
  bool help = false;
  bool version = false;
  // Standard output was closed when the program started (it is /dev/null now): what a
  // command must write there fails instead of vanishing.
  bool standardOutputClosed = false;
  // The first word that is not an option and every argument after it: a command of the
  // commands table (commands.h) with its own arguments. Empty: the interactive program.
  std::vector<std::string> command;
  // Every argument as given, for the line that starts the run in a trace.
  std::vector<std::string> arguments;
};

// The parsed options, or the one-line reason they are refused.
struct ParsedCommandLine {
  std::optional<CommandLine> options;
  std::string error;
};
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();
std::string versionText();
// The version as --version prints it, without the line end ("dq2270 0.1.0"): the program
// line of a waveform file.
std::string versionLine();
std::string versionNumber();  // "0.1.0"

}  // namespace dq
