/*
 * Sorts the arguments after a command's word into words, option values and flags in one pass,
 * checked against the specs the command passes in. Problems are recorded in the result and the
 * pass goes on, so the caller must look at help and error before the rest. The number helpers then
 * turn the collected value texts into checked numbers.
 */
#include "app/command_arguments.h"

#include <cmath>

#include "platform/text/whole_field.h"

namespace dq {

CommandArguments readCommandArguments(const std::vector<std::string>& command,
                                      std::span<const ArgumentSpec> known) {
  CommandArguments result;
  for (std::size_t i = 1; i < command.size(); ++i) {
    std::string name = command[i];
    if (name == "--help" || name == "-h") {
      result.help = true;
      continue;
    }
    // A lone "-" counts as a word. Text such as "-5" is looked up as an option.
    if (name.size() < 2 || name.front() != '-') {
      result.words.push_back(name);
      continue;
    }
    std::optional<std::string> value;
    if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.erase(equals);
    }
    const ArgumentSpec* spec = nullptr;
    for (const ArgumentSpec& candidate : known) {
      if (candidate.name == name) spec = &candidate;
    }
    if (spec == nullptr) {
      // Only the first error is kept, and reading goes on so that a later --help is still seen.
      if (result.error.empty()) result.error = "unknown option '" + command[i] + "'";
      continue;
    }
    if (!spec->takesValue) {
      if (value && result.error.empty()) result.error = "option " + name + " takes no value";
      if (result.flags.contains(name) && result.error.empty()) {
        result.error = "option " + name + " given twice";
      }
      result.flags.insert(name);
      continue;
    }
    if (!value) {
      if (i + 1 >= command.size()) {
        if (result.error.empty()) result.error = "option " + name + " needs a value";
        continue;
      }
      // Taken whatever it looks like: in "--count --help" the value is "--help" and help stays
      // unset.
      value = command[++i];
    }
    if (result.values.contains(name) && result.error.empty()) {
      result.error = "option " + name + " given twice";
    }
    result.values[name] = *value;
  }
  return result;
}

std::optional<long> wholeNumber(std::string_view text, long low, long high) {
  const std::optional<long> value = parseWholeField<long>(text);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

std::optional<double> secondsValue(std::string_view text) {
  const std::optional<double> value = parseWholeField<double>(text);
  // The number parser may accept infinity or NaN; NaN would pass the test against 0, so isfinite
  // is needed.
  if (!value || !std::isfinite(*value) || *value < 0) return std::nullopt;
  return value;
}

TimeoutOption timeoutOption(const CommandArguments& arguments) {
  const auto given = arguments.values.find("--timeout");
  if (given == arguments.values.end()) return {};
  const std::optional<double> seconds = secondsValue(given->second);
  // secondsValue lets 0 through, which suits an interval but not a limit, so it is refused here.
  if (!seconds || *seconds <= 0) {
    return {{}, "bad value '" + given->second + "' for --timeout (expected seconds above 0)"};
  }
  return {seconds, {}};
}

}  // namespace dq
