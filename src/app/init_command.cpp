/*
 * Checks the arguments at once and leaves the work on the digitizer to a returned lambda, which
 * runs when it is given a session. Help and refusals return earlier, without that work.
 */
#include "app/init_command.h"

#include <optional>

#include "acquire/defect_removal.h"
#include "app/command_arguments.h"
#include "app/command_session.h"

namespace dq {
namespace {

constexpr ArgumentSpec kArguments[] = {{"--timeout", true}};

}  // namespace

PreparedCommand prepareInitCommand(const CommandLine& options) {
  const CommandArguments arguments = readCommandArguments(options.command, kArguments);
  if (arguments.help) return printCommandUsage(options, "init");
  if (!arguments.error.empty()) return refuseArguments("init", arguments.error);
  if (!arguments.words.empty()) {
    return refuseArguments("init", "unexpected argument '" + arguments.words.front() + "'");
  }
  const TimeoutOption timeout = timeoutOption(arguments);
  if (!timeout.error.empty()) return refuseArguments("init", timeout.error);
  // The limit is copied into the lambda, because timeout is a local that is gone by the time the
  // lambda runs.
  return {[limit = timeout.seconds](CommandSession& session) {
    session.program.completionTimeLimit = limit;  // none: the wait has no limit
    return outcomeStatus(session, initializeDigitizer(session.program));
  }};
}

}  // namespace dq
