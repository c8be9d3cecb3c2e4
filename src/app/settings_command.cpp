#include "app/settings_command.h"

#include <iostream>
#include <string>

#include "app/command_arguments.h"
#include "app/command_session.h"
#include "platform/files/dos_path.h"
#include "platform/files/file_system.h"
#include "platform/unexpected_error.h"
#include "storage/settings_store.h"

namespace dq {

PreparedCommand prepareSettingsCommand(const CommandLine& options) {
  const CommandArguments arguments = readCommandArguments(options.command, {});
  if (arguments.help) return printCommandUsage("settings");
  if (!arguments.error.empty()) return refuseArguments("settings", arguments.error);
  const std::vector<std::string>& words = arguments.words;
  if (words.empty() || (words[0] != "store" && words[0] != "recall")) {
    return refuseArguments("settings", "expected store FILE or recall FILE");
  }
  if (words.size() != 2 || words[1].empty()) {
    return refuseArguments("settings", words[0] + " takes one FILE");
  }
  const bool store = words[0] == "store";
  const std::string file = words[1];
  return {[store, file](CommandSession& session) {
    try {
      const HostPath host = hostPathOf(file);
      if (store) {
        storeSettings(session.program, host);
      } else {
        recallSettings(session.program, host);
      }
    } catch (const UnexpectedError& e) {
      if (!session.stopped()) {
        std::cerr << "dq2270: " << file << ": " << fileErrorWords(e.errorNumber) << "\n";
      }
      session.failureTold = true;
      return 1;
    }
    return session.failed() ? 1 : 0;
  }};
}

}  // namespace dq
