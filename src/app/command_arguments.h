#pragma once
// A command's own arguments, after its word: options that take a value ("--count 3" or
// "--count=3"), flags ("--json"), and the words between them; "--help" or "-h" anywhere
// asks for the command's usage instead. Numbers are read strictly: the whole text, in
// range, or a one-line reason.
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dq {

struct ArgumentSpec {
  std::string_view name;  // "--count", "-o"
  bool takesValue;
};

struct CommandArguments {
  std::vector<std::string> words;
  std::map<std::string, std::string, std::less<>> values;  // by the option's name
  std::set<std::string, std::less<>> flags;
  bool help = false;
  std::string error;  // why the arguments are refused; empty when they are not
};

// Reads command[1...] (command[0] is the command's word) against the known options.
CommandArguments readCommandArguments(const std::vector<std::string>& command,
                                      std::span<const ArgumentSpec> known);

// A whole number from low to high, all of the text; nothing otherwise.
std::optional<long> wholeNumber(std::string_view text, long low, long high);
// A number of seconds, 0 or more (a decimal point and an exponent allowed); nothing
// otherwise.
std::optional<double> secondsValue(std::string_view text);

// The completion wait's limit that "--timeout SECONDS" gives (nothing without the option),
// or the reason its value is refused (seconds above 0 are taken).
struct TimeoutOption {
  std::optional<double> seconds;
  std::string error;
};
TimeoutOption timeoutOption(const CommandArguments& arguments);

}  // namespace dq
