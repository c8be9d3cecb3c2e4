/*
 * Checks the arguments of the poll command and gives back the work to be run later with a session.
 * The work polls the units, reads their status from the session's state, and builds the whole text
 * before printing it once, so a failed or stopped poll prints no partial result.
 */
#include "app/poll_command.h"

#include <iostream>
#include <string>

#include "app/command_arguments.h"
#include "app/command_session.h"
#include "app/standard_output.h"
#include "session/completion_poll.h"

namespace dq {
namespace {

constexpr ArgumentSpec kArguments[] = {{"--json", false}};
// Indexed by position in unitStatus, so the order and number of names must match it.
constexpr const char* kUnitNames[] = {"mainframe", "vertical", "timebase"};

}  // namespace

PreparedCommand preparePollCommand(const CommandLine& options) {
  const CommandArguments arguments = readCommandArguments(options.command, kArguments);
  if (arguments.help) return printCommandUsage(options, "poll");
  if (!arguments.error.empty()) return refuseArguments("poll", arguments.error);
  if (!arguments.words.empty()) {
    return refuseArguments("poll", "unexpected argument '" + arguments.words.front() + "'");
  }
  const bool json = arguments.flags.contains("--json");
  if (options.standardOutputClosed) {
    // Nothing would receive the result: refused before anything is sent.
    std::cerr << closedStandardOutputLine(options) << "\n";
    return {{}, 1};
  }
  // The work runs after this function has returned, so it holds its own copy of options.
  return {[json, options](CommandSession& session) {
    if (const int status = outcomeStatus(session, pollUnitStatus(session.program)); status != 0) {
      return status;
    }
    if (session.stopped()) return 1;
    const auto& status = session.state.unitStatus;
    std::string text;
    for (std::size_t unit = 0; unit < status.size(); ++unit) {
      const std::string value = std::to_string(status[unit]);
      if (json) {
        // The first unit opens the object and later ones add a comma: statuses 0 and 2 begin
        // {"mainframe": 0, "vertical": 2.
        text += (unit == 0 ? "{\"" : ", \"") + std::string(kUnitNames[unit]) + "\": " + value;
      } else {
        text += std::string(kUnitNames[unit]) + " " + value + "\n";
      }
    }
    if (json) text += "}\n";
    if (!printStandardOutput(options, text)) return 1;
    return 0;
  }};
}

}  // namespace dq
