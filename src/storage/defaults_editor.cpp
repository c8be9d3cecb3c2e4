/*
 * Runs a menu loop that redraws the current defaults, reads a selection and passes the matching
 * value to a prompt helper, which changes it in place through the caller's reference. The helpers
 * share one convention: an empty reply leaves the value as it was. A change counts as soon as its
 * helper returns, so leaving the menu neither confirms nor undoes anything. For the two addresses
 * the helper also says whether a number was taken, and that decides whether the driver is called.
 */
#include "storage/defaults_editor.h"

#include <string_view>

#include "console/console.h"
#include "console/line_input.h"
#include "console/number_text.h"
#include "session/transfer.h"

namespace dq {
namespace {

// The menu numbers are fixed text here and must stay in step with the cases of the switch in
// editProgramDefaults.
void showDefaults(Console& console, std::int16_t primaryAddress, std::int16_t secondaryAddress,
                  const std::string& storagePath, const std::string& waveformFileName,
                  const std::string& settingsFileName) {
  clearScreen(console);
  printLine(console, "                 ** DQ2270 PROGRAM DEFAULTS **");
  printLine(console, "");
  printLine(console, "1. DQ2270 primary address, currently:" + formatInteger(primaryAddress));
  printLine(console, "2. DQ2270 secondary address, currently:" + formatInteger(secondaryAddress));
  printLine(console, "3. Disk storage path, currently: " + storagePath);
  printLine(console, "4. Disk waveform storage filename, currently: " + waveformFileName);
  printLine(console, "5. Disk settings filename, currently: " + settingsFileName);
  printLine(console, "6. EXIT to MAIN MENU");
  printLine(console, "");
}

// For a text of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
// text is erased.
std::string withoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Asks for an address 0 to 30 until one is given; false when the reply is empty. The
// appended "BAD-99" only ends the number: a reply that starts with none reads as 0.
bool readAddress(Console& console, std::string_view prompt, std::int16_t& value) {
  for (;;) {
    printLine(console, "");
    printText(console, std::string(prompt) + formatInteger(value));
    const std::string reply = inputStringField(console, "", true);
    if (reply.empty()) return false;
    const std::int16_t candidate = roundToInteger(parseNumber(reply + "BAD-99"));
    // A number outside the range, such as 31 or -1, asks again. value is assigned only after this
    // test, so the repeated prompt still shows the address in force.
    if (candidate >= 0 && candidate <= 30) {
      value = candidate;
      return true;
    }
  }
}

// Only trailing blanks are taken off: no separator is added to the path, and whether it exists is
// not checked here.
void readPath(Console& console, std::string& storagePath) {
  printLine(console, "");
  printLine(console, "Enter new path, currently: " + storagePath + " or <Enter> to keep");
  const std::string reply = inputStringField(console, "", true);
  if (!reply.empty()) storagePath = withoutTrailingBlanks(reply);
}

void readFileName(Console& console, std::string_view firstLine, std::string& name) {
  printLine(console, "");
  printLine(console, std::string(firstLine) + name);
  printLine(console, "Press <Enter> to keep or type new filename");
  const std::string reply = inputStringField(console, "", true);
  if (reply.empty()) return;
  name = withoutTrailingBlanks(reply);
  // A name without a dot gets one at its end: "WAVE" becomes "WAVE.", while "WAVE.DAT" stays as
  // typed.
  if (name.find('.') == std::string::npos) name += '.';
}

}  // namespace

void editProgramDefaults(Program& program, std::int16_t& primaryAddress,
                         std::int16_t& secondaryAddress, std::string& storagePath,
                         std::string& waveformFileName, std::string& settingsFileName) {
  Console& console = program.console;
  for (;;) {
    showDefaults(console, primaryAddress, secondaryAddress, storagePath, waveformFileName,
                 settingsFileName);
    const std::int16_t selection =
        inputIntegerField(console, "Enter selection, <Enter> for main menu:", false);
    switch (selection) {
      case 0:
      case 6:
        return;
      case 1:
        if (readAddress(console, "Enter new primary address (0-30), or press <Enter> to keep at",
                        primaryAddress)) {
          setPrimaryAddress(program, primaryAddress);
        }
        break;
      case 2:
        if (readAddress(console, "Enter new secondary address (0-30), or press <Enter> to keep at",
                        secondaryAddress)) {
          // The secondary address goes in as the offset of the mainframe, whose own unit number
          // adds 0: an entry of 5 makes ibsad's argument 96 + 5 + 0 = 101.
          selectUnit(program, InstrumentUnit::mainframe, secondaryAddress);
        }
        break;
      case 3:
        readPath(console, storagePath);
        break;
      case 4:
        readFileName(console, "Enter new waveform filename, currently: ", waveformFileName);
        break;
      case 5:
        readFileName(console, "Enter new settings filename, currently: ", settingsFileName);
        break;
      default:
        break;
    }
  }
}

}  // namespace dq
