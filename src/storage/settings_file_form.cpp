/*
 * Walks the bytes line by line, position standing at the start of each, and returns at the first
 * test that fails, so the order of the tests decides which reason is given.
 */
#include "storage/settings_file_form.h"

namespace dq {
namespace {

constexpr int kSettingsLines = 3;

}  // namespace

std::optional<SettingsFormError> checkSettingsFileForm(std::string_view bytes) {
  std::size_t position = 0;
  for (int line = 1; line <= kSettingsLines; ++line) {
    if (position >= bytes.size()) {
      return SettingsFormError{line, "only " + std::to_string(line - 1) +
                                         " lines; a settings file holds three, one per unit"};
    }
    // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
    const std::size_t end = bytes.find_first_of(std::string_view("\r\n\0", 3), position);
    const std::size_t length = (end == std::string_view::npos ? bytes.size() : end) - position;
    // Tested before the line end is judged, so an overlong line is reported as such even when it
    // has none; 100 bytes pass, 101 do not.
    if (length > kSettingsLineBytes) {
      return SettingsFormError{line, "longer than the " + std::to_string(kSettingsLineBytes) +
                                         " bytes of a unit's settings"};
    }
    if (end == std::string_view::npos) {
      return SettingsFormError{line, "the line has no line end: the file is cut short"};
    }
    const char found = bytes[end];
    const std::string column = std::to_string(length + 1);
    if (found == '\0') return SettingsFormError{line, "a NUL byte in column " + column};
    if (found == '\n') return SettingsFormError{line, "a LF without a CR in column " + column};
    // A CR as the very last byte must be caught before bytes[end + 1] is read.
    if (end + 1 >= bytes.size()) {
      return SettingsFormError{line, "the line has no line end: the file is cut short"};
    }
    if (bytes[end + 1] != '\n') {
      return SettingsFormError{line, "a CR without a LF in column " + column};
    }
    position = end + 2;
  }
  if (position < bytes.size()) {
    return SettingsFormError{kSettingsLines + 1,
                             "more than three lines; a settings file holds one per unit"};
  }
  return std::nullopt;
}

}  // namespace dq
