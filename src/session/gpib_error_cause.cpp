/*
 * Words the cause of a failed GPIB call and lays it out for the screen. gpibErrorCause picks a
 * sentence from the status words, and causeRows breaks a sentence into indented rows. The two do
 * not depend on each other: reportGpibError also passes causeRows a cause that the driver worded
 * itself. Neither keeps anything between calls.
 */
#include "session/gpib_error_cause.h"

#include <cstring>

namespace dq {
namespace {

constexpr std::size_t kRowWidth = 79;  // a full row of 80 would move the cursor on by itself
constexpr char kIndent[] = "  ";

// The system's description of an error number, in English whatever the locale.
std::string systemError(int number) {
  if (number > 0) {
    // The lookup gives null for a number the C library does not know; the bare number is shown
    // then.
    if (const char* text = strerrordesc_np(number); text != nullptr) {
      return std::string(text) + " (system error " + std::to_string(number) + ")";
    }
    return "System error " + std::to_string(number);
  }
  return "System error in the GPIB driver";
}

}  // namespace

std::string gpibErrorCause(const StatusWords& status, int primaryAddress) {
  // Without ERR, IBERR and IBCNT tell nothing of a failure (IBCNT is a count).
  if ((status.ibsta & ibsta::ERR) == 0) return "The GPIB driver reported no error for the call";
  switch (status.iberr) {
    case iberr::EDVR:
      // Only here is IBCNT read as a system error number.
      return systemError(status.ibcnt);
    case iberr::ECIC:
      return "The GPIB interface is not the controller in charge of the bus";
    case iberr::ENOL:
      return "No listener at GPIB address " + std::to_string(primaryAddress) +
             ": is the DQ2270 on and set to that address? (choice 9 sets the address)";
    case iberr::EADR:
      return "The GPIB interface is not addressed correctly";
    case iberr::EARG:
      return "The GPIB driver refused an argument of the call";
    case iberr::ESAC:
      return "The GPIB interface is not the system controller";
    case iberr::EABO:
      // EABO alone does not tell a timeout from another abort; the TIMO bit in IBSTA does.
      return (status.ibsta & ibsta::TIMO) != 0 ? "No answer from the DQ2270 within the time limit"
                                               : "The transfer was abandoned";
    case iberr::ENEB:
      return "No GPIB interface board: is it installed and configured?";
    case 8:
      return "A DMA error in the GPIB interface";
    case 10:
      return "An asynchronous transfer of the GPIB interface is still in progress";
    case 11:
      return "The GPIB interface cannot do what the call asked";
    case 12:
      return "A file system error in the GPIB driver";
    case iberr::EBUS:
      return "No device accepted the command bytes on the GPIB";
    case 15:
      return "Serial-poll status bytes were lost";
    case 16:
      return "The service request line of the GPIB is stuck on";
    case 20:
      return "A table problem in the GPIB driver";
    default:
      return "GPIB driver error " + std::to_string(status.iberr);
  }
}

std::vector<std::string> causeRows(const std::string& cause) {
  std::vector<std::string> rows;
  std::string row = kIndent;
  std::size_t at = 0;
  while (at < cause.size()) {
    const std::size_t blank = cause.find(' ', at);
    const std::string word =
        cause.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
    at = blank == std::string::npos ? cause.size() : blank + 1;
    // Two blanks in a row give an empty word; skipping it leaves one blank between words.
    if (word.empty()) continue;
    const bool first = row.size() == std::strlen(kIndent);
    // The blank before the word counts too: after a row of 70, a word of 8 just fits (79) and one
    // of 9 moves down. A row holding only the indent is never pushed here, so an overlong word
    // leaves no blank row before it.
    if (!first && row.size() + 1 + word.size() > kRowWidth) {
      rows.push_back(row);
      row = kIndent;
    }
    if (row.size() > std::strlen(kIndent)) row += ' ';
    // A word longer than a row is cut where the row ends.
    std::string rest = word;
    // Only a word on a fresh row can be too long here, as the check above moved the others down. A
    // word of 100 is cut into 77 after the indent and 23 on the next row.
    while (row.size() + rest.size() > kRowWidth) {
      const std::size_t fits = kRowWidth - row.size();
      rows.push_back(row + rest.substr(0, fits));
      rest.erase(0, fits);
      row = kIndent;
    }
    row += rest;
  }
  // The last row is still open when the text ends. An empty cause therefore gives one row with
  // just the indent, never an empty list.
  rows.push_back(row);
  return rows;
}

}  // namespace dq
