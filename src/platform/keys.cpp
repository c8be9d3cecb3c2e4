/*
 * Builds and takes apart the two-character texts of extended keys.
 */
#include "platform/keys.h"

namespace dq {

std::string extendedKey(char scanCode) {
  return std::string{'\0', scanCode};
}

std::optional<char> scanCodeOf(std::string_view keyText) {
  if (keyText.size() != 2 || keyText[0] != '\0') return std::nullopt;
  return keyText[1];
}

bool isExtended(std::string_view keyText, char scanCode) {
  // An empty optional equals no char, so ordinary keys give false.
  return scanCodeOf(keyText) == scanCode;
}

}  // namespace dq
