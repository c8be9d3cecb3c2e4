#include "storage/settings_store.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/line_input.h"
#include "console/prompts.h"
#include "platform/files/dos_path.h"
#include "platform/files/file_system.h"
#include "platform/text/ascii_text.h"
#include "platform/unexpected_error.h"
#include "session/transfer.h"
#include "storage/settings_field_reader.h"

namespace dq {
namespace {

constexpr std::string_view kChoicePrompt =
    "Store or Recall DQ2270/vert/timbase settings (Enter S, R, or E for exit):";
constexpr std::size_t kAnswerLength = 100;
// A stored file holds three lines of at most 102 bytes; what a recall reads of a file
// is bounded all the same, so that a stray huge file cannot exhaust memory.
constexpr std::size_t kRecallReadLimit = 1 << 20;

constexpr InstrumentUnit kUnits[] = {InstrumentUnit::mainframe, InstrumentUnit::vertical,
                                     InstrumentUnit::timebase};

void removeTrailing(std::string& text, std::string_view bytes) {
  text.erase(text.find_last_not_of(bytes) + 1);
}

// The line stored for one answer: without trailing blanks, and without the line end
// (LF, CR LF) that a unit may send with it, which would otherwise run this field into
// the next one when the file is recalled.
std::string storedLine(std::string answer) {
  removeTrailing(answer, " ");
  removeTrailing(answer, "\r\n");
  removeTrailing(answer, " ");
  return answer + "\r\n";
}

}  // namespace

Outcome storeSettings(Program& program, const HostPath& file) {
  Outcome outcome;
  FileReplacement replacement;
  beginReplacement(replacement, file);
  for (InstrumentUnit unit : kUnits) {
    selectUnit(program, unit, 0);
    std::string answer(kAnswerLength, ' ');
    if (!outcome.note(sendCommand(program, "SET?"))) return outcome;
    if (!outcome.note(readResponse(program, answer))) return outcome;
    writeReplacement(replacement, storedLine(std::move(answer)));
  }
  commitReplacement(replacement);
  return outcome;
}

std::string readSettingsFile(const HostPath& file) {
  InputFile input = openForReading(file);
  return readAll(input, kRecallReadLimit);
}

Outcome recallSettings(Program& program, const HostPath& file) {
  return sendSettings(program, readSettingsFile(file));
}

Outcome sendSettings(Program& program, std::string_view bytes) {
  Outcome outcome;
  std::size_t position = 0;
  for (InstrumentUnit unit : kUnits) {
    selectUnit(program, unit, 0);
    const std::optional<std::string> field = readSettingsField(bytes, position);
    if (!field) throw UnexpectedError(error::inputPastEndOfFile);
    if (!outcome.note(sendCommand(program, *field))) return outcome;
  }
  return outcome;
}

Outcome storeRecallSettings(Program& program, const std::string& settingsFileName) {
  Console& console = program.console;
  std::string choice = " ";
  while (choice != "R" && choice != "S" && choice != "E") {
    printLine(console, "");
    choice = asciiUpper(inputStringField(console, kChoicePrompt, false));
  }
  if (choice == "E") return {};
  const bool store = choice == "S";
  const std::string direction = store ? "save" : "send";

  int number = 0;
  while (number < 1 || number > 100) {
    number = promptInteger(console, "Enter file number (1 to 100)");
  }
  const std::string fileName =
      program.state.storagePath + settingsFileName + "." + std::to_string(number);

  const DriveMap standardDrives = program.drives != nullptr ? DriveMap{} : defaultDriveMap();
  const DriveMap& drives = program.drives != nullptr ? *program.drives : standardDrives;
  const HostPath file = resolveDosPath(drives, fileName);
  const Outcome outcome = store ? storeSettings(program, file) : recallSettings(program, file);
  if (outcome.ok()) {
    showMessageAndWait(console, "Settings transfer complete");
  } else {
    showMessageAndWait(console, "Error when trying to " + direction + " settings to/from DQ2270");
  }
  return outcome;
}

}  // namespace dq
