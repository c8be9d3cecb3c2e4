#include "platform/window/window_keys.h"

#include <cstdint>

#include "platform/cp437.h"
#include "platform/text/utf8.h"

namespace dq {
namespace {

// The extended keys of the keypad while Num Lock is off (with it on, the digits come as text).
std::optional<KeyEvent> keypadCursorKey(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_KP_7:
      return extendedKeyEvent(scan::home);
    case SDLK_KP_8:
      return extendedKeyEvent(scan::up);
    case SDLK_KP_9:
      return extendedKeyEvent(scan::pageUp);
    case SDLK_KP_4:
      return extendedKeyEvent(scan::left);
    case SDLK_KP_6:
      return extendedKeyEvent(scan::right);
    case SDLK_KP_1:
      return extendedKeyEvent(scan::end);
    case SDLK_KP_2:
      return extendedKeyEvent(scan::down);
    case SDLK_KP_3:
      return extendedKeyEvent(scan::pageDown);
    case SDLK_KP_0:
      return extendedKeyEvent(scan::insert);
    case SDLK_KP_PERIOD:
      return extendedKeyEvent(scan::del);
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<KeyEvent> keyEventOf(const SDL_Keysym& keysym) {
  const SDL_Keycode sym = keysym.sym;
  const bool ctrl = (keysym.mod & KMOD_CTRL) != 0;
  const bool alt = (keysym.mod & (KMOD_ALT | KMOD_GUI)) != 0;
  switch (sym) {
    case SDLK_F1:
      return extendedKeyEvent(scan::f1);
    case SDLK_F2:
      return extendedKeyEvent(scan::f2);
    case SDLK_F3:
      return extendedKeyEvent(scan::f3);
    case SDLK_F12:
      return screenshotEvent();
    case SDLK_HOME:
      return extendedKeyEvent(scan::home);
    case SDLK_UP:
      return extendedKeyEvent(scan::up);
    case SDLK_PAGEUP:
      return extendedKeyEvent(scan::pageUp);
    case SDLK_LEFT:
      return extendedKeyEvent(scan::left);
    case SDLK_RIGHT:
      return extendedKeyEvent(scan::right);
    case SDLK_END:
      return extendedKeyEvent(scan::end);
    case SDLK_DOWN:
      return extendedKeyEvent(scan::down);
    case SDLK_PAGEDOWN:
      return extendedKeyEvent(scan::pageDown);
    case SDLK_INSERT:
      return extendedKeyEvent(scan::insert);
    case SDLK_DELETE:
      return extendedKeyEvent(scan::del);
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      return keyEvent(std::string(1, key::enter));
    case SDLK_ESCAPE:
      return keyEvent(std::string(1, key::escape));
    case SDLK_BACKSPACE:
      return keyEvent(std::string(1, key::backspace));
    case SDLK_TAB:
      return keyEvent(std::string(1, key::tab));
    default:
      break;
  }
  if ((keysym.mod & KMOD_NUM) == 0) {
    if (auto k = keypadCursorKey(sym)) return k;
  }
  // Ctrl with a letter gives its control code, Ctrl+C (3) among them; the window's text
  // input sends no text for these. Ctrl with Alt is left alone: on some layouts it is AltGr.
  if (ctrl && !alt && sym >= SDLK_a && sym <= SDLK_z) {
    return keyEvent(std::string(1, static_cast<char>(sym - SDLK_a + 1)));
  }
  return std::nullopt;
}

std::vector<std::string> keyTextsOfTypedText(std::string_view utf8) {
  std::vector<std::string> texts;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const Utf8Step step = decodeUtf8(utf8.substr(i));
    if (step.result != Utf8Step::Result::complete) {
      ++i;  // a stray continuation byte, an invalid lead byte or a broken sequence
      continue;
    }
    i += step.length;
    const char32_t cp = step.codePoint;
    if (cp < 0x20 || cp == 0x7F) continue;  // control keys come as key presses
    if (const auto code = unicodeToCp437(cp)) {
      texts.emplace_back(1, static_cast<char>(*code));
    } else {
      texts.push_back(extendedKey(scan::notInCharacterSet));
    }
  }
  return texts;
}

}  // namespace dq
