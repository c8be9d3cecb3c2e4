// Key presses and typed text in the window become the terminal's key texts.
#include <gtest/gtest.h>

#ifdef DQ_HAVE_WINDOW
#include "platform/keys.h"
#include "platform/window/window_keys.h"

namespace dq {
namespace {

// Builds the key description that keyEventOf takes, without a real key press. The scancode is
// looked up from the keycode through SDL's current layout, so the two members agree, and the
// members not set here stay zero.
SDL_Keysym keysym(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Keysym k{};
  k.sym = sym;
  k.scancode = SDL_GetScancodeFromKey(sym);
  k.mod = mod;
  return k;
}

// One row of the key tables below. The text is a std::string, not a C string, because an extended
// key begins with a NUL byte and a C string would end there.
struct KeyCase {
  const char* name;
  SDL_Keycode sym;
  Uint16 mod;
  std::string text;
};

TEST(WindowKeys, KeyPressesGiveTheTerminalsKeyTexts) {
  using namespace std::string_literals;
  // With Ctrl held, a letter gives its place in the alphabet: C is 3 and Z is 26, which is 0x1a.
  // The Caps Lock row keeps that from depending on lock keys, and the last rows use the keypad as
  // cursor keys because KMOD_NUM is absent.
  const KeyCase cases[] = {
      {"F1", SDLK_F1, KMOD_NONE, extendedKey(scan::f1)},
      {"F2", SDLK_F2, KMOD_NONE, extendedKey(scan::f2)},
      {"F3", SDLK_F3, KMOD_NONE, extendedKey(scan::f3)},
      {"Home", SDLK_HOME, KMOD_NONE, extendedKey(scan::home)},
      {"Up", SDLK_UP, KMOD_NONE, extendedKey(scan::up)},
      {"PgUp", SDLK_PAGEUP, KMOD_NONE, extendedKey(scan::pageUp)},
      {"Left", SDLK_LEFT, KMOD_NONE, extendedKey(scan::left)},
      {"Right", SDLK_RIGHT, KMOD_NONE, extendedKey(scan::right)},
      {"End", SDLK_END, KMOD_NONE, extendedKey(scan::end)},
      {"Down", SDLK_DOWN, KMOD_NONE, extendedKey(scan::down)},
      {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, extendedKey(scan::pageDown)},
      {"Insert", SDLK_INSERT, KMOD_NONE, extendedKey(scan::insert)},
      {"Delete", SDLK_DELETE, KMOD_NONE, extendedKey(scan::del)},
      {"shifted Up", SDLK_UP, KMOD_LSHIFT, extendedKey(scan::up)},
      {"Enter", SDLK_RETURN, KMOD_NONE, "\r"},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, "\r"},
      {"Esc", SDLK_ESCAPE, KMOD_NONE, "\x1b"},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, "\x08"},
      {"Tab", SDLK_TAB, KMOD_NONE, "\t"},
      {"Ctrl+C", SDLK_c, KMOD_LCTRL, "\x03"},
      {"right Ctrl+C", SDLK_c, KMOD_RCTRL, "\x03"},
      {"Ctrl+C with Caps Lock", SDLK_c, KMOD_LCTRL | KMOD_CAPS, "\x03"},
      {"Ctrl+A", SDLK_a, KMOD_LCTRL, "\x01"},
      {"Ctrl+Z", SDLK_z, KMOD_LCTRL, "\x1a"},
      {"keypad 8 without Num Lock", SDLK_KP_8, KMOD_NONE, extendedKey(scan::up)},
      {"keypad 1 without Num Lock", SDLK_KP_1, KMOD_NONE, extendedKey(scan::end)},
      {"keypad . without Num Lock", SDLK_KP_PERIOD, KMOD_NONE, extendedKey(scan::del)},
  };
  for (const KeyCase& c : cases) {
    const std::optional<KeyEvent> event = keyEventOf(keysym(c.sym, c.mod));
    // A fatal check, because the next lines read through the optional; an empty one ends the test
    // here with the name of the row.
    ASSERT_TRUE(event.has_value()) << c.name;
    EXPECT_EQ(event->kind, KeyEventKind::key) << c.name;
    EXPECT_EQ(event->text, c.text) << c.name;
  }
}

TEST(WindowKeys, PrintableAndUnusedKeysGiveNoKeyPress) {
  // Printable characters come as typed text instead; the rest the program has no use for.
  const KeyCase cases[] = {
      {"c", SDLK_c, KMOD_NONE, ""},
      {"shifted c", SDLK_c, KMOD_LSHIFT, ""},
      {"digit", SDLK_5, KMOD_NONE, ""},
      {"space", SDLK_SPACE, KMOD_NONE, ""},
      {"Ctrl+Alt+C (AltGr on some layouts)", SDLK_c, KMOD_LCTRL | KMOD_LALT, ""},
      {"keypad 8 with Num Lock", SDLK_KP_8, KMOD_NUM, ""},
      {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, ""},
      {"F4", SDLK_F4, KMOD_NONE, ""},
  };
  // Only the absence of an event counts here, so the text column stays empty and is not compared.
  // The Ctrl+Alt row must give nothing although Ctrl+C alone gives 3: the added Alt is what makes
  // the difference.
  for (const KeyCase& c : cases) {
    EXPECT_FALSE(keyEventOf(keysym(c.sym, c.mod)).has_value()) << c.name;
  }
}

// F12 does give an event, unlike F4 above, but one of its own kind, so the receiver can tell it
// from a key for the program.
TEST(WindowKeys, F12IsTheScreenshotAndNoKeyText) {
  const std::optional<KeyEvent> event = keyEventOf(keysym(SDLK_F12));
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->kind, KeyEventKind::screenshot);
}

TEST(WindowKeys, TypedTextBecomesPcCharacterCodes) {
  struct TextCase {
    const char* utf8;
    // The expected keys in typing order, one entry for each character that gives a key. An empty
    // list means that the whole text is dropped.
    std::vector<std::string> keys;
  };
  // A valid character without a PC code gives this extended key, while malformed bytes give no key
  // at all. The rows below keep these two outcomes apart.
  const std::string refused = extendedKey(scan::notInCharacterSet);
  const TextCase cases[] = {
      {"a", {"a"}},
      {"Ab5 ", {"A", "b", "5", " "}},
      {"\xc3\xa9", {"\x82"}},                  // e acute is 130 in the PC set
      {"\xc3\xbc\xc3\x9f", {"\x81", "\xe1"}},  // u umlaut 129, sharp s 225
      {"\xc2\xb5", {"\xe6"}},                  // micro sign 230
      // The euro sign is not in the PC set, nor are emoji: refused (a typed line beeps);
      // what follows still counts.
      {"\xe2\x82\xac", {refused}},
      {"\xf0\x9f\x98\x80x", {refused, "x"}},
      {"\xc3", {}},          // a cut-off character
      {"\x80y", {"y"}},      // a stray continuation byte
      {"\xc0\xafz", {"z"}},  // an overlong slash
      {"\x7f\x01", {}},      // control characters come as key presses
  };
  // Whole lists are compared, so a missing, extra or misplaced key fails too. For example, the
  // four bytes of u umlaut and sharp s must give exactly two keys, 0x81 and then 0xe1.
  for (const TextCase& c : cases) {
    EXPECT_EQ(keyTextsOfTypedText(c.utf8), c.keys) << c.utf8;
  }
}

}  // namespace
}  // namespace dq

#else
// Without the window, one skipped test stands in for the tests above, so that the report shows
// that they did not run.
TEST(WindowKeys, BuiltWithoutTheWindow) {
  GTEST_SKIP() << "built without SDL2";
}
#endif
