#include "platform/key_decoder.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "platform/cp437.h"

namespace dq {
namespace {

constexpr char kEsc = 0x1B;
// An escape sequence longer than this is line noise, not a key: it is dropped.
constexpr std::size_t kMaxSequence = 64;
// Terminal replies in string form (APC, OSC, DCS) may be long; past this they are dropped.
constexpr std::size_t kMaxStringSequence = 4096;

// The key of the final byte of an SS3 sequence (ESC O x), application or normal mode.
std::optional<KeyEvent> ss3Key(char final) {
  switch (final) {
    case 'A':
      return extendedKeyEvent(scan::up);
    case 'B':
      return extendedKeyEvent(scan::down);
    case 'C':
      return extendedKeyEvent(scan::right);
    case 'D':
      return extendedKeyEvent(scan::left);
    case 'H':
      return extendedKeyEvent(scan::home);
    case 'F':
      return extendedKeyEvent(scan::end);
    case 'P':
      return extendedKeyEvent(scan::f1);
    case 'Q':
      return extendedKeyEvent(scan::f2);
    case 'R':
      return extendedKeyEvent(scan::f3);
    case 'M':
      return keyEvent("\r");  // keypad Enter in application keypad mode
    case 'j':
      return keyEvent("*");
    case 'k':
      return keyEvent("+");
    case 'l':
      return keyEvent(",");
    case 'm':
      return keyEvent("-");
    case 'n':
      return keyEvent(".");
    case 'o':
      return keyEvent("/");
    default:
      if (final >= 'p' && final <= 'y')
        return keyEvent(std::string(1, static_cast<char>('0' + (final - 'p'))));
      return std::nullopt;
  }
}

// The key of a CSI sequence with its first numeric parameter (0 when absent).
std::optional<KeyEvent> csiKey(int first, char final) {
  switch (final) {
    case 'A':
      return extendedKeyEvent(scan::up);
    case 'B':
      return extendedKeyEvent(scan::down);
    case 'C':
      return extendedKeyEvent(scan::right);
    case 'D':
      return extendedKeyEvent(scan::left);
    case 'H':
      return extendedKeyEvent(scan::home);
    case 'F':
      return extendedKeyEvent(scan::end);
    // F1..F3 with modifiers (xterm: ESC [ 1 ; 2 P).
    case 'P':
      return first <= 1 ? std::optional(extendedKeyEvent(scan::f1)) : std::nullopt;
    case 'Q':
      return first <= 1 ? std::optional(extendedKeyEvent(scan::f2)) : std::nullopt;
    case 'R':
      return first <= 1 ? std::optional(extendedKeyEvent(scan::f3)) : std::nullopt;
    case '~':
      switch (first) {
        case 1:
        case 7:
          return extendedKeyEvent(scan::home);
        case 2:
          return extendedKeyEvent(scan::insert);
        case 3:
          return extendedKeyEvent(scan::del);
        case 4:
        case 8:
          return extendedKeyEvent(scan::end);
        case 5:
          return extendedKeyEvent(scan::pageUp);
        case 6:
          return extendedKeyEvent(scan::pageDown);
        case 11:
          return extendedKeyEvent(scan::f1);
        case 12:
          return extendedKeyEvent(scan::f2);
        case 13:
          return extendedKeyEvent(scan::f3);
        case 24:
          return KeyEvent{KeyEventKind::screenshot, {}};
        default:
          return std::nullopt;
      }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string extendedKey(char scanCode) {
  return std::string{'\0', scanCode};
}

void KeyDecoder::addSequence(std::string bytes, KeyEvent event) {
  if (bytes.size() < 2 || bytes[0] != kEsc) return;
  for (Sequence& s : extra_) {
    if (s.bytes == bytes) {
      s.event = std::move(event);
      return;
    }
  }
  extra_.push_back(Sequence{std::move(bytes), std::move(event)});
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
  const auto lead = static_cast<std::uint8_t>(buffer_[0]);
  std::size_t length = 0;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  }
  bool valid = length != 0;
  std::size_t i = 1;
  for (; valid && i < length && i < buffer_.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(buffer_[i]);
    if ((b & 0xC0) != 0x80) valid = false;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (valid && i < length) {
    if (!final) {
      needMore = true;
      return;
    }
    valid = false;
  }
  lastWasCr_ = false;
  if (!valid) {
    // Not UTF-8: a terminal sending Latin-1, say. Take the byte as that character.
    used = 1;
    cp = lead;
  } else {
    used = length;
  }
  // Only characters of the upper half: a typed arrow glyph must not become a control key.
  if (auto code = unicodeToCp437(cp); code && *code >= 0x80) {
    out.push_back(keyEvent(std::string(1, static_cast<char>(*code))));
  }
}

KeyDecoder::Step KeyDecoder::decodeEscape(std::vector<KeyEvent>& out, bool final) {
  const std::size_t n = buffer_.size();
  // Terminal-specific sequences first: the longest that matches.
  const Sequence* best = nullptr;
  bool longerPossible = false;
  for (const Sequence& s : extra_) {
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
    return emit(ss3Key(buffer_[i]), i + 1);
  }
  if (second == '[') {
    if (n >= 3 && buffer_[2] == '[') {
      // Linux console F1..F5: ESC [ [ A..E.
      if (n == 3) return incomplete();
      switch (buffer_[3]) {
        case 'A':
          return emit(extendedKeyEvent(scan::f1), 4);
        case 'B':
          return emit(extendedKeyEvent(scan::f2), 4);
        case 'C':
          return emit(extendedKeyEvent(scan::f3), 4);
        default:
          return emit(std::nullopt, 4);
      }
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
    return emit(csiKey(firstParameter, finalByte), i + 1);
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
