#include "sim/command_message.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace dq {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

std::vector<SimCommand> splitCommandMessage(std::string_view message) {
  std::vector<SimCommand> commands;
  std::size_t start = 0;
  while (start <= message.size()) {
    std::size_t stop = message.find(';', start);
    if (stop == std::string_view::npos) stop = message.size();
    const std::string_view text = trim(message.substr(start, stop - start));
    start = stop + 1;
    if (text.empty()) continue;
    SimCommand command;
    std::size_t headerEnd = 0;
    while (headerEnd < text.size() && !isBlank(text[headerEnd])) ++headerEnd;
    command.header = upper(text.substr(0, headerEnd));
    command.query = !command.header.empty() && command.header.back() == '?';
    const std::string_view rest = trim(text.substr(headerEnd));
    if (!rest.empty()) {
      std::size_t argStart = 0;
      while (argStart <= rest.size()) {
        std::size_t argStop = rest.find(',', argStart);
        if (argStop == std::string_view::npos) argStop = rest.size();
        command.arguments.push_back(upper(trim(rest.substr(argStart, argStop - argStart))));
        argStart = argStop + 1;
      }
    }
    commands.push_back(std::move(command));
  }
  return commands;
}

std::optional<double> numberArgument(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace dq
