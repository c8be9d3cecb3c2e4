#include "app/poll_command.h"

#include <iostream>
#include <string>

#include "app/command_arguments.h"
#include "app/command_session.h"
#include "session/completion_poll.h"

namespace dq {
namespace {

constexpr ArgumentSpec kArguments[] = {{"--json", false}};
constexpr const char* kUnitNames[] = {"mainframe", "vertical", "timebase"};

}  // namespace

PreparedCommand preparePollCommand(const CommandLine& options) {
  const CommandArguments arguments = readCommandArguments(options.command, kArguments);
  if (arguments.help) return printCommandUsage("poll");
  if (!arguments.error.empty()) return refuseArguments("poll", arguments.error);
  if (!arguments.words.empty()) {
    return refuseArguments("poll", "unexpected argument '" + arguments.words.front() + "'");
  }
  const bool json = arguments.flags.contains("--json");
  return {[json](CommandSession& session) {
    pollUnitStatus(session.program);
    if (session.failed()) return 1;
    const auto& status = session.state.unitStatus;
    std::string text;
    for (std::size_t unit = 0; unit < status.size(); ++unit) {
      const std::string value = std::to_string(status[unit]);
      if (json) {
        text += (unit == 0 ? "{\"" : ", \"") + std::string(kUnitNames[unit]) + "\": " + value;
      } else {
        text += std::string(kUnitNames[unit]) + " " + value + "\n";
      }
    }
    if (json) text += "}\n";
    std::cout << text << std::flush;
    return 0;
  }};
}

}  // namespace dq
