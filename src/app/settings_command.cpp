/*
 * Checks a store or recall request as far as it can without the instrument, then gives back the
 * work that talks to it. A recalled file is read and checked here and its text is carried into the
 * work, so what is sent is exactly what passed the check, even if the file changes in between. A
 * store carries only the path, and the file is written when the work runs.
 */
#include "app/settings_command.h"

#include <iostream>
#include <optional>
#include <string>

#include "app/command_arguments.h"
#include "app/command_session.h"
#include "app/output_names.h"
#include "platform/files/dos_path.h"
#include "platform/files/file_system.h"
#include "platform/unexpected_error.h"
#include "storage/settings_file_form.h"
#include "storage/settings_store.h"

namespace dq {

PreparedCommand prepareSettingsCommand(const CommandLine& options) {
  const CommandArguments arguments = readCommandArguments(options.command, {});
  if (arguments.help) return printCommandUsage(options, "settings");
  if (!arguments.error.empty()) return refuseArguments("settings", arguments.error);
  const std::vector<std::string>& words = arguments.words;
  // The empty test comes first because words[0] does not exist without it.
  if (words.empty() || (words[0] != "store" && words[0] != "recall")) {
    return refuseArguments("settings", "expected store FILE or recall FILE");
  }
  if (words.size() != 2 || words[1].empty()) {
    return refuseArguments("settings", words[0] + " takes one FILE");
  }
  const bool store = words[0] == "store";
  const std::string file = words[1];
  // The file is looked at before anything is sent: a store's target must be able to take
  // the file, and a recalled file is read whole and must have a settings file's form.
  std::string recalled;
  if (store) {
    if (const std::string problem = outputFileProblem(file); !problem.empty()) {
      std::cerr << "dq2270: " << file << ": " << problem << "\n";
      return {{}, 1};
    }
  } else {
    if (const std::string problem = inputFileProblem(file); !problem.empty()) {
      std::cerr << "dq2270: " << file << ": " << problem << "\n";
      return {{}, 1};
    }
    try {
      recalled = readSettingsFile(hostPathOf(file));
    } catch (const UnexpectedError& e) {
      std::cerr << "dq2270: " << file << ": " << fileFailureWords(e) << "\n";
      return {{}, 1};
    }
    if (const std::optional<SettingsFormError> error = checkSettingsFileForm(recalled)) {
      // A file of the wrong form is reported as FILE:LINE: REASON with status 2; one that cannot
      // be read ends with status 1.
      std::cerr << "dq2270: " << file << ":" << error->line << ": " << error->reason << "\n";
      return {{}, 2};
    }
  }
  // Captured by value, since the locals are gone when the work runs.
  return {[store, file, recalled](CommandSession& session) {
    Outcome outcome;
    try {
      outcome = store ? storeSettings(session.program, hostPathOf(file))
                      : sendSettings(session.program, recalled);
    } catch (const UnexpectedError& e) {
      // After a stop the error is not printed, but the status is still 1.
      if (!session.stopped()) {
        std::cerr << "dq2270: " << file << ": " << fileFailureWords(e) << "\n";
      }
      return 1;
    }
    return outcomeStatus(session, outcome);
  }};
}

}  // namespace dq
