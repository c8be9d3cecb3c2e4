#pragma once
// Key presses in the desktop window as key texts, the same ones the terminal gives:
// extended keys as a zero character and the scan code, Enter, Esc, Backspace, Tab and the
// Ctrl+letter codes as their control characters. Printable characters arrive separately
// as typed text (SDL text input) and are turned into PC character codes.
#include <SDL.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace dq {

// The key event of one key press, or nothing when the press gives no key of its own (a
// printable key, whose character comes as typed text, or a key the program has no use for).
// F12 is the screenshot event.
std::optional<KeyEvent> keyEventOf(const SDL_Keysym& keysym);

// The key texts of typed UTF-8 text: one PC character code each. Characters that the PC
// character set lacks, control characters and broken UTF-8 give nothing.
std::vector<std::string> keyTextsOfTypedText(std::string_view utf8);

}  // namespace dq
