#pragma once
// Turns the bytes a terminal sends for key presses into key texts: one character, or a
// zero character followed by the scan code for an extended key. Pure and incremental:
// feed it bytes as they arrive; a lone Esc stays pending until the caller has waited a
// short while (kEscapeTimeoutMs) without more bytes and calls flush().
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dq {

inline constexpr int kEscapeTimeoutMs = 50;

enum class KeyEventKind {
  key,         // text holds the key text
  screenshot,  // F12: the presenter writes a picture of the screen
};

struct KeyEvent {
  KeyEventKind kind = KeyEventKind::key;
  std::string text;
  bool operator==(const KeyEvent&) const = default;
};

// Scan codes of the extended keys, as the second character of their key text.
namespace scan {
inline constexpr char f1 = 59, f2 = 60, f3 = 61, home = 71, up = 72, pageUp = 73, left = 75,
                      right = 77, end = 79, down = 80, pageDown = 81, insert = 82, del = 83;
}  // namespace scan

// The key text of an extended key: "\0" followed by its scan code.
std::string extendedKey(char scanCode);
// The key events of an ordinary key text and of an extended key.
inline KeyEvent keyEvent(std::string text) {
  return KeyEvent{KeyEventKind::key, std::move(text)};
}
inline KeyEvent extendedKeyEvent(char scanCode) {
  return keyEvent(extendedKey(scanCode));
}

class KeyDecoder {
 public:
  // Adds a terminal-specific sequence (from terminfo, say) that starts with Esc. It is
  // tried before the built-in decoding, so it may also override it.
  void addSequence(std::string bytes, KeyEvent event);
  // Decodes what it can of the bytes so far, keeping an unfinished sequence pending.
  std::vector<KeyEvent> feed(std::string_view bytes);
  // True when bytes wait for more input (a lone Esc, half a sequence or UTF-8 character).
  bool pending() const { return !buffer_.empty(); }
  // Gives up waiting: a pending Esc becomes the Esc key, the rest is decoded as typed.
  std::vector<KeyEvent> flush();
  // Forgets pending bytes (the terminal was handed to another program meanwhile).
  void reset();

 private:
  enum class Step { done, needMore };
  Step decodeOne(std::vector<KeyEvent>& out, bool final);
  Step decodeEscape(std::vector<KeyEvent>& out, bool final);
  void decodeUtf8(std::vector<KeyEvent>& out, std::size_t& used, bool& needMore, bool final);
  void emitByte(std::uint8_t byte, std::vector<KeyEvent>& out);

  struct Sequence {
    std::string bytes;
    KeyEvent event;
  };
  // A sequence dropped as line noise whose rest may still be arriving: its further
  // parameter bytes (CSI), digits (SS3) or string bytes up to the terminator are dropped too,
  // so that the keys do not depend on how the bytes were split into reads.
  enum class Discard { none, csi, ss3, string };
  Step discardRest(bool final);

  std::vector<Sequence> extra_;
  std::string buffer_;
  bool lastWasCr_ = false;
  Discard discard_ = Discard::none;
};

}  // namespace dq
