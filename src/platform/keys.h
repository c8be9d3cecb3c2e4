#pragma once
// Key texts, as every presenter delivers them: one character, or a zero character followed
// by the scan code of an extended key; the names the key handling uses for them, and the
// key events of the presenters (a key text, or the screenshot key).
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace dq {

// Scan codes of the extended keys, as the second character of their key text.
namespace scan {
inline constexpr char f1 = 59, f2 = 60, f3 = 61, home = 71, up = 72, pageUp = 73, left = 75,
                      right = 77, end = 79, down = 80, pageDown = 81, insert = 82, del = 83;
// Not a key of the PC keyboard: a character typed that the PC character set does not hold
// (the euro sign, say). A typed line refuses it with the beep.
inline constexpr char notInCharacterSet = static_cast<char>(0xFE);
}  // namespace scan

// The one-character key texts of the control keys.
namespace key {
inline constexpr char ctrlC = '\x03', backspace = '\x08', tab = '\t', enter = '\r', escape = '\x1b';
}  // namespace key

// The key text of an extended key: "\0" followed by its scan code.
std::string extendedKey(char scanCode);
// The scan code of an extended key's text; nothing for any other key text.
std::optional<char> scanCodeOf(std::string_view keyText);
// True when the key text is the extended key of that scan code.
bool isExtended(std::string_view keyText, char scanCode);
// True when the key text is that one-character key (a control key or a typed character).
inline bool isKey(std::string_view keyText, char c) {
  return keyText.size() == 1 && keyText[0] == c;
}

enum class KeyEventKind {
  key,         // text holds the key text
  screenshot,  // F12: the presenter writes a picture of the screen
};

struct KeyEvent {
  KeyEventKind kind = KeyEventKind::key;
  std::string text;
  bool operator==(const KeyEvent&) const = default;
};

// The key events of an ordinary key text, of an extended key and of the screenshot key.
inline KeyEvent keyEvent(std::string text) {
  return KeyEvent{KeyEventKind::key, std::move(text)};
}
inline KeyEvent extendedKeyEvent(char scanCode) {
  return keyEvent(extendedKey(scanCode));
}
inline KeyEvent screenshotEvent() {
  return KeyEvent{KeyEventKind::screenshot, {}};
}

}  // namespace dq
