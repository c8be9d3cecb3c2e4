#include "app/command_line.h"

#include <cctype>

namespace dq {
namespace {

bool validGpib(const std::string& value) {
  if (value == "sim" || value == "none" || value == "linux-gpib") return true;
  if (value.rfind("sim:", 0) == 0) return value.size() > 4;
  if (value.rfind("prologix:", 0) == 0) return value.size() > 9;
  return false;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine options;
  ParsedCommandLine result;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> value;
    if (const auto equals = name.find('=');
        name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const auto takeValue = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (i + 1 < arguments.size()) return arguments[++i];
      return std::nullopt;
    };
    if (name == "--help" || name == "-h" || name == "--version") {
      if (value) {
        result.error = "option " + name + " takes no value";
        return result;
      }
      (name == "--version" ? options.version : options.help) = true;
      continue;
    }
    if (name != "--gpib" && name != "--display" && name != "--graphics" && name != "--drive" &&
        name != "--trace") {
      result.error = "unknown option '" + arguments[i] + "'";
      return result;
    }
    const std::optional<std::string> given = takeValue();
    if (!given) {
      result.error = "option " + name + " needs a value";
      return result;
    }
    const std::string& v = *given;
    if (name == "--gpib") {
      if (!validGpib(v)) {
        result.error = "bad value '" + v + "' for --gpib";
        return result;
      }
      options.gpib = v;
      options.gpibGiven = true;
    } else if (name == "--display") {
      if (v == "auto") {
        options.display = DisplayChoice::automatic;
      } else if (v == "terminal") {
        options.display = DisplayChoice::terminal;
      } else if (v == "window") {
        options.display = DisplayChoice::window;
      } else {
        result.error = "bad value '" + v + "' for --display";
        return result;
      }
    } else if (name == "--graphics") {
      if (v == "auto") {
        options.graphics = PictureChoice::automatic;
      } else if (v == "sixel") {
        options.graphics = PictureChoice::sixel;
      } else if (v == "kitty") {
        options.graphics = PictureChoice::kitty;
      } else if (v == "cells") {
        options.graphics = PictureChoice::cells;
      } else {
        result.error = "bad value '" + v + "' for --graphics";
        return result;
      }
    } else if (name == "--drive") {
      if (v.size() < 3 || !std::isalpha(static_cast<unsigned char>(v[0])) || v[1] != '=') {
        result.error = "bad value '" + v + "' for --drive (expected LETTER=DIR)";
        return result;
      }
      options.drives.emplace_back(static_cast<char>(std::toupper(static_cast<unsigned char>(v[0]))),
                                  v.substr(2));
    } else {
      // An empty name would quietly trace nothing.
      if (v.empty()) {
        result.error = "bad value '' for --trace (expected a file name)";
        return result;
      }
      options.traceFile = v;
    }
  }
  result.options = options;
  return result;
}

std::string usageText() {
  return "usage: dq2270 [--gpib BACKEND] [--display auto|terminal|window]\n"
         "              [--graphics auto|sixel|kitty|cells] [--drive LETTER=DIR]...\n"
         "              [--trace FILE] [--help] [--version]\n"
         "  --gpib sim | sim:FILE | none | prologix:HOST[:PORT] | prologix:/dev/DEVICE | "
         "linux-gpib\n"
         "                    the GPIB driver (default: the built-in simulated DQ2270)\n"
         "  --display         where the program is shown (default auto)\n"
         "  --graphics        how the graph reaches the terminal (default auto)\n"
         "  --drive C=DIR     maps a drive letter to a directory (repeatable)\n"
         "  --trace FILE      appends one line per GPIB driver call to FILE\n";
}

std::string versionText() {
  return std::string("dq2270 ") + DQ_VERSION + "\n";
}

}  // namespace dq
