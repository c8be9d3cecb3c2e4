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
  std::optional<double> timeout;
  if (const auto given = arguments.values.find("--timeout"); given != arguments.values.end()) {
    timeout = secondsValue(given->second);
    if (!timeout || *timeout <= 0) {
      return refuseArguments(
          "init", "bad value '" + given->second + "' for --timeout (expected seconds above 0)");
    }
  }
  return {[timeout](CommandSession& session) {
    session.program.completionTimeLimit = timeout;  // none: the wait has no limit
    initializeDigitizer(session.program);
    return session.failed() ? 1 : 0;
  }};
}

}  // namespace dq
