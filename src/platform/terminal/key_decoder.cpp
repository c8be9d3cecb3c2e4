#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/cp437.h"
#include "platform/text/utf8.h"

namespace dq {
namespace {

constexpr char kEsc = 0x1B;
// An escape sequence longer than this is line noise, not a key: it is dropped.
constexpr std::size_t kMaxSequence = 64;
// Terminal replies in string form (APC, OSC, DCS) may be long; past this they are dropped.
constexpr std::size_t kMaxStringSequence = 4096;

// The plain form of a CSI sequence (ESC [ parameters final): the parameters after the
// first are modifiers (Shift, Ctrl, Alt) and do not change the key, ESC [3;5~ is Delete and
// ESC [1;5A is Up. Before "~" the first parameter is the key's number; before a letter it
// is a count or a modifier of its own, which the cursor keys take (ESC [5A is Up) and F1..F3
// do not (ESC [2P is no key).
std::string plainCsi(int firstParameter, char finalByte) {
  if (finalByte == '~') return "\x1b[" + std::to_string(firstParameter) + "~";
  if (firstParameter > 1 && (finalByte == 'P' || finalByte == 'Q' || finalByte == 'R')) return {};
  return std::string("\x1b[") + finalByte;
}

std::vector<KeySequence> makeBuiltInTable() {
  const KeyEvent up = extendedKeyEvent(scan::up), down = extendedKeyEvent(scan::down),
                 right = extendedKeyEvent(scan::right), left = extendedKeyEvent(scan::left),
                 home = extendedKeyEvent(scan::home), end = extendedKeyEvent(scan::end),
                 f1 = extendedKeyEvent(scan::f1), f2 = extendedKeyEvent(scan::f2),
                 f3 = extendedKeyEvent(scan::f3);
  std::vector<KeySequence> table = {
      // Cursor keys, normal mode (xterm, kitty, tmux, the Linux console) and application
      // mode (ESC O, after smkx); Home and End the same way.
      {"\x1b[A", up},
      {"\x1b[B", down},
      {"\x1b[C", right},
      {"\x1b[D", left},
      {"\x1b[H", home},
      {"\x1b[F", end},
      {"\x1bOA", up},
      {"\x1bOB", down},
      {"\x1bOC", right},
      {"\x1bOD", left},
      {"\x1bOH", home},
      {"\x1bOF", end},
      // Home, End and the editing keys of the VT220 kind (tmux, screen, the Linux console;
      // rxvt's Home and End are 7 and 8).
      {"\x1b[1~", home},
      {"\x1b[7~", home},
      {"\x1b[4~", end},
      {"\x1b[8~", end},
      {"\x1b[2~", extendedKeyEvent(scan::insert)},
      {"\x1b[3~", extendedKeyEvent(scan::del)},
      {"\x1b[5~", extendedKeyEvent(scan::pageUp)},
      {"\x1b[6~", extendedKeyEvent(scan::pageDown)},
      // F1..F3: xterm and kitty (ESC O, or ESC [ with modifiers: ESC [1;2P), VT220 and
      // rxvt, the Linux console.
      {"\x1bOP", f1},
      {"\x1bOQ", f2},
      {"\x1bOR", f3},
      {"\x1b[P", f1},
      {"\x1b[Q", f2},
      {"\x1b[R", f3},
      {"\x1b[11~", f1},
      {"\x1b[12~", f2},
      {"\x1b[13~", f3},
      {"\x1b[[A", f1},
      {"\x1b[[B", f2},
      {"\x1b[[C", f3},
      // F12: the presenter's own key.
      {"\x1b[24~", screenshotEvent()},
      // The keypad in application keypad mode: Enter and the operators.
      {"\x1bOM", keyEvent("\r")},
      {"\x1bOj", keyEvent("*")},
      {"\x1bOk", keyEvent("+")},
      {"\x1bOl", keyEvent(",")},
      {"\x1bOm", keyEvent("-")},
      {"\x1bOn", keyEvent(".")},
      {"\x1bOo", keyEvent("/")},
  };
  // ... and its digits, ESC O p..y.
  for (char digit = '0'; digit <= '9'; ++digit) {
    table.push_back({std::string("\x1bO") + static_cast<char>('p' + (digit - '0')),
                     keyEvent(std::string(1, digit))});
  }
  return table;
}

}  // namespace

const std::vector<KeySequence>& builtInKeySequences() {
  static const std::vector<KeySequence> table = makeBuiltInTable();
  return table;
}

KeyDecoder::KeyDecoder() : sequences_(builtInKeySequences()) {}

void KeyDecoder::addSequence(std::string bytes, KeyEvent event) {
  if (bytes.size() < 2 || bytes[0] != kEsc) return;
  for (KeySequence& s : sequences_) {
    if (s.bytes == bytes) {
      s.event = std::move(event);
      return;
    }
  }
  sequences_.push_back(KeySequence{std::move(bytes), std::move(event)});
}

std::optional<KeyEvent> KeyDecoder::lookUp(std::string_view plainForm) {
  for (const KeySequence& s : builtInKeySequences()) {
    if (s.bytes == plainForm) return s.event;
  }
  return std::nullopt;
}

std::vector<KeyEvent> KeyDecoder::feed(std::string_view bytes) {
  buffer_.append(bytes);
  std::vector<KeyEvent> out;
  while (!buffer_.empty() && decodeOne(out, false) == Step::done) {
  }
  return out;
}

std::vector<KeyEvent> KeyDecoder::flush() {
  std::vector<KeyEvent> out;
  while (!buffer_.empty()) decodeOne(out, true);
  return out;
}

void KeyDecoder::reset() {
  buffer_.clear();
  lastWasCr_ = false;
  discard_ = Discard::none;
}

KeyDecoder::Step KeyDecoder::discardRest(bool final) {
  std::size_t i = 0;
  const std::size_t n = buffer_.size();
  if (discard_ == Discard::string) {
    for (; i < n; ++i) {
      if (buffer_[i] == '\a') break;
      if (buffer_[i] == kEsc) {
        if (i + 1 == n && !final) {
          buffer_.erase(0, i);  // wait for what follows the Esc
          return Step::needMore;
        }
        if (i + 1 < n && buffer_[i + 1] == '\\') {
          ++i;
          break;
        }
      }
    }
    if (i < n) {
      buffer_.erase(0, i + 1);
      discard_ = Discard::none;
      return Step::done;
    }
    buffer_.clear();
    if (final) discard_ = Discard::none;
    return Step::done;
  }
  const auto noise = [&](char c) {
    return discard_ == Discard::csi ? (c >= 0x20 && c <= 0x3F) : (c >= '0' && c <= '9');
  };
  while (i < n && noise(buffer_[i])) ++i;
  buffer_.erase(0, i);
  if (!buffer_.empty() || final) discard_ = Discard::none;
  return Step::done;
}

void KeyDecoder::emitByte(std::uint8_t byte, std::vector<KeyEvent>& out) {
  const bool wasCr = lastWasCr_;
  lastWasCr_ = false;
  switch (byte) {
    case 0x0D:
      out.push_back(keyEvent("\r"));
      lastWasCr_ = true;
      return;
    case 0x0A:
      // A terminal that sends CR LF for Enter gives one Enter, not two.
      if (!wasCr) out.push_back(keyEvent("\r"));
      return;
    case 0x7F:
    case 0x08:
      out.push_back(keyEvent("\x08"));
      return;
    case 0x00:
      return;  // Ctrl+Space: a lone zero would look like half an extended key
    default:
      out.push_back(keyEvent(std::string(1, static_cast<char>(byte))));
      return;
  }
}

KeyDecoder::Step KeyDecoder::decodeOne(std::vector<KeyEvent>& out, bool final) {
  if (discard_ != Discard::none) return discardRest(final);
  const auto first = static_cast<std::uint8_t>(buffer_[0]);
  if (first == kEsc) return decodeEscape(out, final);
  if (first >= 0x80) {
    std::size_t used = 0;
    bool needMore = false;
    decodeUtf8(out, used, needMore, final);
    if (needMore) return Step::needMore;
    buffer_.erase(0, used);
    return Step::done;
  }
  emitByte(first, out);
  buffer_.erase(0, 1);
  return Step::done;
}

void KeyDecoder::decodeUtf8(std::vector<KeyEvent>& out, std::size_t& used, bool& needMore,
                            bool final) {
  const Utf8Step step = ::dq::decodeUtf8(buffer_);
  if (step.result == Utf8Step::Result::incomplete && !final) {
    needMore = true;
    return;
  }
  lastWasCr_ = false;
  char32_t cp = step.codePoint;
  if (step.result != Utf8Step::Result::complete) {
    // Not UTF-8: a terminal sending Latin-1, say. Take the byte as that character.
    used = 1;
    cp = static_cast<std::uint8_t>(buffer_[0]);
  } else {
    used = step.length;
  }
  // Only characters of the upper half: a typed arrow glyph must not become a control key.
  if (auto code = unicodeToCp437(cp); code && *code >= 0x80) {
    out.push_back(keyEvent(std::string(1, static_cast<char>(*code))));
  } else {
    out.push_back(extendedKeyEvent(scan::notInCharacterSet));
  }
}

KeyDecoder::Step KeyDecoder::decodeEscape(std::vector<KeyEvent>& out, bool final) {
  const std::size_t n = buffer_.size();
  // A sequence of the table, the longest that matches; while a longer one may still be
  // arriving, wait for it.
  const KeySequence* best = nullptr;
  bool longerPossible = false;
  for (const KeySequence& s : sequences_) {
    if (buffer_.compare(0, s.bytes.size(), s.bytes) == 0 && n >= s.bytes.size()) {
      if (!best || s.bytes.size() > best->bytes.size()) best = &s;
    } else if (s.bytes.size() > n && s.bytes.compare(0, n, buffer_) == 0) {
      longerPossible = true;
    }
  }
  if (longerPossible && !final) return Step::needMore;
  if (best) {
    lastWasCr_ = false;
    out.push_back(best->event);
    buffer_.erase(0, best->bytes.size());
    return Step::done;
  }

  // Otherwise the sequence is parsed to its end and its plain form (without modifiers)
  // looked up among the built-in sequences: the terminal's own count only as they are. A
  // sequence that is no key is dropped.
  auto escapeKey = [&] {
    lastWasCr_ = false;
    out.push_back(keyEvent("\x1b"));
    buffer_.erase(0, 1);
    return Step::done;
  };
  auto incomplete = [&] { return final ? escapeKey() : Step::needMore; };
  auto emit = [&](std::optional<KeyEvent> event, std::size_t length) {
    lastWasCr_ = false;
    if (event) out.push_back(std::move(*event));
    buffer_.erase(0, length);
    return Step::done;
  };

  if (n == 1) return incomplete();
  const char second = buffer_[1];
  if (second == 'O') {
    // SS3, with optional modifier digits before the final byte (ESC O 2 P).
    std::size_t i = 2;
    while (i < n && buffer_[i] >= '0' && buffer_[i] <= '9') ++i;
    if (i > kMaxSequence) {
      discard_ = Discard::ss3;
      return emit(std::nullopt, kMaxSequence + 1);
    }
    if (i >= n) return incomplete();
    return emit(lookUp(std::string("\x1bO") + buffer_[i]), i + 1);
  }
  if (second == '[') {
    if (n >= 3 && buffer_[2] == '[') {
      // Linux console F1..F5: ESC [ [ A..E.
      if (n == 3) return incomplete();
      return emit(lookUp(std::string_view(buffer_).substr(0, 4)), 4);
    }
    // CSI: parameter bytes, intermediate bytes, one final byte.
    std::size_t i = 2;
    const bool privateMarker = i < n && buffer_[i] >= '<' && buffer_[i] <= '?';
    int firstParameter = 0;
    bool inFirst = true;
    while (i < n && buffer_[i] >= 0x30 && buffer_[i] <= 0x3F) {
      const char c = buffer_[i];
      if (c >= '0' && c <= '9' && inFirst) {
        if (firstParameter < 10000) firstParameter = firstParameter * 10 + (c - '0');
      } else if (c == ';' || c == ':') {
        inFirst = false;
      }
      ++i;
    }
    while (i < n && buffer_[i] >= 0x20 && buffer_[i] <= 0x2F) ++i;
    if (i > kMaxSequence) {
      discard_ = Discard::csi;
      return emit(std::nullopt, kMaxSequence + 1);
    }
    if (i >= n) return incomplete();
    const char finalByte = buffer_[i];
    if (finalByte < 0x40 || finalByte > 0x7E) return emit(std::nullopt, i);  // broken: drop it
    if (privateMarker) return emit(std::nullopt, i + 1);  // a reply to a query, not a key
    const std::string plain = plainCsi(firstParameter, finalByte);
    return emit(plain.empty() ? std::nullopt : lookUp(plain), i + 1);
  }
  if (second == '_' || second == ']' || second == 'P' || second == '^' || second == 'X') {
    // String sequences (replies such as the graphics query's): up to ST or BEL, dropped.
    // Only the first kMaxStringSequence + 1 bytes count, however many have arrived.
    const std::size_t window = std::min(n, kMaxStringSequence + 1);
    for (std::size_t i = 2; i < window; ++i) {
      if (buffer_[i] == '\a') return emit(std::nullopt, i + 1);
      if (buffer_[i] == kEsc && i + 1 < window && buffer_[i + 1] == '\\')
        return emit(std::nullopt, i + 2);
    }
    if (final) return emit(std::nullopt, n);
    if (n > kMaxStringSequence) {
      discard_ = Discard::string;
      return emit(std::nullopt, kMaxStringSequence + 1);
    }
    return Step::needMore;
  }
  // ESC ESC, or Esc followed by a typed character: the Esc key, then the rest as typed.
  return escapeKey();
}

}  // namespace dq
