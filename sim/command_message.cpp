/*
 * Splits a command message into upper-case headers and arguments, and reads a numeric argument.
 * The message is cut at each semicolon, then a piece is cut at its first blank and the rest at
 * commas. Both cuts are blind to quotes, so neither separator can stand inside an argument.
 */
#include "sim/command_message.h"

#include <cmath>
#include <system_error>

#include "platform/text/ascii_text.h"
#include "platform/text/whole_field.h"

namespace dq {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlankOrLineEnd(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlankOrLineEnd(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<SimCommand> splitCommandMessage(std::string_view message) {
  std::vector<SimCommand> commands;
  std::size_t start = 0;
  // The bound includes size() so that an empty last piece is visited too; start = stop + 1 then
  // passes it and ends the loop.
  while (start <= message.size()) {
    std::size_t stop = message.find(';', start);
    if (stop == std::string_view::npos) stop = message.size();
    const std::string_view text = trim(message.substr(start, stop - start));
    start = stop + 1;
    if (text.empty()) continue;
    SimCommand command;
    std::size_t headerEnd = 0;
    while (headerEnd < text.size() && !isBlankOrLineEnd(text[headerEnd])) ++headerEnd;
    command.header = asciiUpper(text.substr(0, headerEnd));
    command.query = !command.header.empty() && command.header.back() == '?';
    const std::string_view rest = trim(text.substr(headerEnd));
    if (!rest.empty()) {
      std::size_t argStart = 0;
      while (argStart <= rest.size()) {
        std::size_t argStop = rest.find(',', argStart);
        if (argStop == std::string_view::npos) argStop = rest.size();
        // An empty argument is kept to hold its position: "1,,2" gives three arguments, the second
        // empty.
        command.arguments.push_back(asciiUpper(trim(rest.substr(argStart, argStop - argStart))));
        argStart = argStop + 1;
      }
    }
    commands.push_back(std::move(command));
  }
  return commands;
}

std::optional<double> numberArgument(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const std::optional<double> value = parseWholeField<double>(s);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

}  // namespace dq
