#pragma once
// How the DQ2270 splits a command message: commands separated by ";", each a header word,
// then optionally one blank and arguments separated by ","; blanks around commands and a
// line end before the message's end are ignored; letters are not case-sensitive.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dq {

struct SimCommand {
  std::string header;                  // upper case, with the "?" of a query
  std::vector<std::string> arguments;  // upper case, blanks around each removed
  bool query = false;
};

std::vector<SimCommand> splitCommandMessage(std::string_view message);

// A number argument such as "5.0E-2" or "+3": the whole text must be one finite decimal
// number (an optional "+", then what strtod reads), else nothing.
std::optional<double> numberArgument(std::string_view text);

}  // namespace dq
