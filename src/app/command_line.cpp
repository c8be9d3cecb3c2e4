/*
 * Reads the program's own options up to the first argument that is not one, which begins the
 * command, and builds the usage and version texts. One table, kOptions, drives both parsing and
 * usage: each row names an option, its help and either a function that stores its value or a flag
 * to set. The apply functions write into a CommandLine under construction and return an empty
 * string on success. The first error ends the parse, and the options reach the result only when
 * the whole line was accepted.
 */
#include "app/command_line.h"

#include <cctype>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "app/gpib_choice.h"
#include "platform/text/ascii_text.h"

namespace dq {
namespace {

// Sets the option's field from its value; the one-line reason when the value is refused.
using ApplyOption = std::string (*)(CommandLine& options, const std::string& value);

// One row of kOptions. Either apply or flag must be set: parseCommandLine writes through flag
// whenever apply is null.
struct OptionSpec {
  std::string_view name;      // "--gpib"
  std::string_view synopsis;  // its entry in the usage's first lines
  std::string_view help;      // its lines below them; may be empty
  ApplyOption apply;          // null: a flag that takes no value
  bool CommandLine::*flag = nullptr;
};

// The refusal text shared by the apply functions; a hint, when given, follows in parentheses, as
// in "bad value '40' for --address (expected PAD[,SAD], each 0 to 30)".
std::string badValue(std::string_view name, const std::string& value, std::string_view hint = {}) {
  std::string text = "bad value '" + value + "' for " + std::string(name);
  if (!hint.empty()) text += " (" + std::string(hint) + ")";
  return text;
}

// findGpibBackend picks the backend and sets rest, which the backend's own check then judges if it
// has one. The options change only after both succeed, and gpibGiven records that the choice came
// from the command line.
std::string applyGpib(CommandLine& options, const std::string& value) {
  std::string_view rest;
  const GpibBackend* backend = findGpibBackend(value, rest);
  if (backend == nullptr) return badValue("--gpib", value);
  if (backend->check != nullptr) {
    if (const std::string malformed = backend->check(rest); !malformed.empty()) {
      return badValue("--gpib", value) + ": " + malformed;
    }
  }
  options.gpib = value;
  options.gpibGiven = true;
  return {};
}

// The value among the names of a choice; the choices are given in the order of the enum.
template <typename Choice, std::size_t N>
std::string applyChoice(Choice& field, std::string_view name, const std::string& value,
                        const std::string_view (&names)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (value == names[i]) {
      // The index becomes the enumerator: "sixel" is at index 1 of kGraphicsNames, so the field
      // gets the enumerator of value 1. Adding or moving a name means changing the enum in step.
      field = static_cast<Choice>(i);
      return {};
    }
  }
  return badValue(name, value);
}

// The order must match the enum of the display field, because applyChoice casts the index; the
// same holds for the graphics names below.
constexpr std::string_view kDisplayNames[] = {"auto", "terminal", "window"};
constexpr std::string_view kGraphicsNames[] = {"auto", "sixel", "kitty", "cells"};

std::string applyDisplay(CommandLine& options, const std::string& value) {
  return applyChoice(options.display, "--display", value, kDisplayNames);
}

std::string applyGraphics(CommandLine& options, const std::string& value) {
  return applyChoice(options.graphics, "--graphics", value, kGraphicsNames);
}

std::string applyDrive(CommandLine& options, const std::string& value) {
  // Three characters are the least that hold a letter, "=" and a non-empty directory. The cast is
  // needed because isalpha is undefined for negative char values.
  if (value.size() < 3 || !std::isalpha(static_cast<unsigned char>(value[0])) || value[1] != '=') {
    return badValue("--drive", value, "expected LETTER=DIR");
  }
  // Each use appends, so "c=/data" adds the pair C and "/data" after the drives already given.
  options.drives.emplace_back(asciiUpper(value[0]), value.substr(2));
  return {};
}

// A whole number 0 to 30 and nothing else; nothing when the text is not one.
std::optional<std::int16_t> addressNumber(std::string_view text) {
  // Two digits at most keep value below 100, so it cannot overflow. "07" is accepted as 7, while
  // "007" is refused.
  if (text.empty() || text.size() > 2) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 30) return std::nullopt;
  return static_cast<std::int16_t>(value);
}

std::string applyAddress(CommandLine& options, const std::string& value) {
  const std::size_t comma = value.find(',');
  // Without a comma, find returns npos and substr takes the whole text.
  const std::optional<std::int16_t> primary =
      addressNumber(std::string_view(value).substr(0, comma));
  // The secondary is 0 when no comma is given. With "5," the part after the comma is empty, so the
  // whole value is refused instead of falling back to 0. A second comma is refused too, as it is
  // not a digit.
  std::optional<std::int16_t> secondary = std::int16_t{0};
  if (comma != std::string::npos)
    secondary = addressNumber(std::string_view(value).substr(comma + 1));
  if (!primary || !secondary) {
    return badValue("--address", value, "expected PAD[,SAD], each 0 to 30");
  }
  options.addresses = DeviceAddresses{*primary, *secondary};
  return {};
}

// A whole number 0 to 100000 and nothing else.
std::optional<long> historyDepthOf(std::string_view text) {
  // Six characters are the length of 100000, so value stays at or below 999999 and fits a long
  // before the range test.
  if (text.empty() || text.size() > 6) return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > kMostHistoryDepth) return std::nullopt;
  return value;
}

std::string applyTrace(CommandLine& options, const std::string& value) {
  // An empty name would quietly trace nothing.
  if (value.empty()) return badValue("--trace", value, "expected a file name");
  options.traceFile = value;
  return {};
}

std::string applyHistory(CommandLine& options, const std::string& value) {
  const std::optional<long> depth = historyDepthOf(value);
  if (!depth) return badValue("--history", value, "expected a number of records, 0 to 100000");
  options.historyDepth = *depth;
  return {};
}

// The rows' order is the order of the usage text. --gpib has an empty help here because usageText
// builds its lines from the backends table.
constexpr OptionSpec kOptions[] = {
    {"--gpib", "[--gpib BACKEND]", "", applyGpib},
    {"--address", "[--address PAD[,SAD]]",
     "  --address PAD[,SAD]\n"
     "                    the digitizer's primary address and secondary-address\n"
     "                    setting, each 0 to 30, for the start-up and every restart\n"
     "                    (default 0,0)\n",
     applyAddress},
    {"--display", "[--display auto|terminal|window]",
     "  --display         where the program is shown (default auto)\n", applyDisplay},
    {"--graphics", "[--graphics auto|sixel|kitty|cells]",
     "  --graphics        how the graph reaches the terminal (default auto)\n", applyGraphics},
    {"--drive", "[--drive LETTER=DIR]...",
     "  --drive C=DIR     maps a drive letter to a directory (repeatable)\n", applyDrive},
    {"--trace", "[--trace FILE]",
     "  --trace FILE      appends one line per GPIB driver call to FILE\n", applyTrace},
    {"--history", "[--history N]",
     "  --history N       keeps the newest N acquired records in the history (0 to\n"
     "                    100000, default 200; 0 keeps none)\n",
     applyHistory},
    {"--help", "[--help]", "", nullptr, &CommandLine::help},
    {"--version", "[--version]", "", nullptr, &CommandLine::version},
};

const OptionSpec* findOption(std::string_view name) {
  // The short form is mapped to the long one before the search, so the table needs no second row
  // for it.
  if (name == "-h") name = "--help";
  for (const OptionSpec& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// The --gpib lines, from the backends table.
std::string gpibHelp() {
  // One word per form ("sim |"), so that lines break only between forms.
  std::vector<std::string> forms;
  // A backend's usage may hold several forms separated by "|". The bars are dropped here and put
  // back below, attached to the form before them.
  for (const GpibBackend& backend : gpibBackends()) {
    for (const std::string& word : splitWords(backend.usage)) {
      if (word != "|") forms.push_back(word);
    }
  }
  // Every form but the last gets a bar. Writing i + 1 < size() also keeps an empty list out of the
  // loop, where size() - 1 would wrap around.
  for (std::size_t i = 0; i + 1 < forms.size(); ++i) forms[i] += " |";
  // The 9 is the length of "  --gpib ", so it must change with that text.
  return wrapHelpWords("  --gpib ", forms, 9) + "\n" +
         wrapHelpWords(std::string(kHelpIndent, ' '),
                       {"the GPIB driver (default: the built-in simulated DQ2270)"}, kHelpIndent) +
         "\n";
}

}  // namespace

// Walks the arguments once from the left. On any error it returns with result.options still at its
// default, so the caller must check error first.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine options;
  options.arguments = arguments;
  ParsedCommandLine result;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    // An empty argument also lands here and is looked up as a command, whereas a lone "-" is
    // looked up as an option.
    if (name.empty() || name.front() != '-') {
      // The command and its own arguments, which the command reads.
      options.command.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
      if (findCommand(name) == nullptr) {
        result.error = "unknown command '" + name + "'";
        return result;
      }
      // Everything after the command's word belongs to it, so a program option such as --trace
      // must come before the command.
      break;
    }
    std::optional<std::string> value;
    // Split at the first "=" only: "--drive=C=/data" gives the name --drive and the value
    // "C=/data".
    if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const OptionSpec* option = findOption(name);
    if (option == nullptr) {
      result.error = "unknown option '" + arguments[i] + "'";
      return result;
    }
    if (option->apply == nullptr) {
      if (value) {
        result.error = "option " + name + " takes no value";
        return result;
      }
      // Setting a flag twice is harmless. Parsing goes on after --help, so a later error on the
      // line is still reported.
      options.*(option->flag) = true;
      continue;
    }
    if (!value) {
      if (i + 1 >= arguments.size()) {
        result.error = "option " + name + " needs a value";
        return result;
      }
      // Takes the next argument even if it begins with "-", and moves i past it so that it is not
      // read again as an option.
      value = arguments[++i];
    }
    if (std::string error = option->apply(options, *value); !error.empty()) {
      result.error = error;
      return result;
    }
  }
  result.options = options;
  return result;
}

// Lays out the synopses in lines of at most kHelpWidth where they fit, then adds each option's
// help and the commands' usage.
std::string usageText() {
  constexpr std::size_t kWidth = kHelpWidth;
  constexpr std::string_view kLead = "usage: dq2270 ";
  std::string text(kLead);
  std::size_t column = kLead.size();
  bool first = true;
  for (const OptionSpec& option : kOptions) {
    // The 1 is the space before the synopsis. The lead is 14 columns and "[--gpib BACKEND]" 16, so
    // column is 30; the 21 of the address synopsis would then end at 52.
    if (!first && column + 1 + option.synopsis.size() > kWidth) {
      text += "\n" + std::string(kLead.size(), ' ');
      column = kLead.size();
    } else if (!first) {
      text += ' ';
      ++column;
    }
    text += option.synopsis;
    column += option.synopsis.size();
    first = false;
  }
  constexpr std::string_view kCommand = "[COMMAND ARGUMENT...]";
  // Follows the same width rule as the options; column needs no update since no synopsis comes
  // after it.
  text += column + 1 + kCommand.size() > kWidth ? "\n" + std::string(kLead.size(), ' ') : " ";
  text += kCommand;
  text += "\n";
  for (const OptionSpec& option : kOptions) {
    text += option.name == "--gpib" ? gpibHelp() : std::string(option.help);
  }
  text += commandsUsage();
  return text;
}

std::string versionText() {
  return versionLine() + "\n";
}

// The version without a newline, which acquire also passes to the waveform file's formatter;
// versionText adds the newline for printing.
std::string versionLine() {
  return std::string("dq2270 ") + DQ_VERSION;
}

std::string versionNumber() {
  return DQ_VERSION;
}

}  // namespace dq
