#pragma once
// Turns the bytes a terminal sends for key presses into key texts, through one table of
// escape sequences and their keys: the built-in sequences of common terminals with the
// terminal's own (terminfo) merged in. Pure and incremental:
// feed it bytes as they arrive; a lone Esc stays pending until the caller has waited a
// short while (kEscapeTimeoutMs) without more bytes and calls flush().
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"

namespace dq {

inline constexpr int kEscapeTimeoutMs = 50;

// One escape sequence a terminal sends for a key, and the key.
struct KeySequence {
  std::string bytes;
  KeyEvent event;
};

// The sequences of the keys the program uses, as common terminals send them without
// modifiers; the decoder starts from these and merges the terminal's own (terminfo).
const std::vector<KeySequence>& builtInKeySequences();

class KeyDecoder {
 public:
  KeyDecoder();
  // Merges a terminal-specific sequence (from terminfo, say) that starts with Esc into the
  // table: it replaces a built-in sequence of the same bytes, and a longer match wins.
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

  // A sequence dropped as line noise whose rest may still be arriving: its further
  // parameter bytes (CSI), digits (SS3) or string bytes up to the terminator are dropped too,
  // so that the keys do not depend on how the bytes were split into reads.
  enum class Discard { none, csi, ss3, string };
  Step discardRest(bool final);

  // The key of a complete sequence in its plain form (no modifiers), if it is built in.
  static std::optional<KeyEvent> lookUp(std::string_view plainForm);

  std::vector<KeySequence> sequences_;
  std::string buffer_;
  bool lastWasCr_ = false;
  Discard discard_ = Discard::none;
};

}  // namespace dq
