#pragma once
// The command-line options, which choose the platform layers only.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dq {

enum class DisplayChoice { automatic, terminal, window };
enum class PictureChoice { automatic, sixel, kitty, cells };

struct CommandLine {
  std::string gpib = "sim";  // sim, sim:FILE, none, prologix:TARGET, linux-gpib
  bool gpibGiven = false;
  DisplayChoice display = DisplayChoice::automatic;
  PictureChoice graphics = PictureChoice::automatic;
  std::vector<std::pair<char, std::string>> drives;  // --drive C=DIR, in order
  std::string traceFile;
  bool help = false;
  bool version = false;
};

// The parsed options, or the one-line reason they are refused.
struct ParsedCommandLine {
  std::optional<CommandLine> options;
  std::string error;
};
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();
std::string versionText();

}  // namespace dq
