#pragma once
// The form of a settings file as a store writes it: three lines, one per unit, each
// ending in CR LF and holding at most the store's 100 bytes with no CR, LF or NUL inside.
// The bytes of a line are the unit's own and are not looked into; only a file of this
// form is sent back by the recall command, so that a stray file sends nothing.
#include <optional>
#include <string>
#include <string_view>

namespace dq {

inline constexpr std::size_t kSettingsLineBytes = 100;

// Why the bytes are not a settings file, and on which line (1-based).
struct SettingsFormError {
  int line = 0;
  std::string reason;
};

// Nothing when the bytes have the form, else the first line that breaks it.
std::optional<SettingsFormError> checkSettingsFileForm(std::string_view bytes);

}  // namespace dq
