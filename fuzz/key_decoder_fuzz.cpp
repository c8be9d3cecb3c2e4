// The key decoder's bytes may arrive in pieces of any size: feeding them in pieces gives the
// same keys as feeding them at once (a flush at the end in both cases), with and without
// terminal-specific sequences of the kind terminfo supplies. After the flush nothing is
// pending.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/terminal/key_decoder.h"

namespace {

using dq::fuzz::check;

dq::KeyDecoder makeDecoder(bool withTerminfo) {
  dq::KeyDecoder decoder;
  if (withTerminfo) {
    // What an xterm or linux-console terminfo entry gives, plus one that overrides a
    // built-in sequence and one that is a prefix of another.
    decoder.addSequence("\x1bOP", dq::extendedKeyEvent(dq::scan::f1));
    decoder.addSequence("\x1b[1~", dq::extendedKeyEvent(dq::scan::home));
    decoder.addSequence("\x1b[3~", dq::extendedKeyEvent(dq::scan::del));
    decoder.addSequence("\x1b[[A", dq::extendedKeyEvent(dq::scan::f1));
    decoder.addSequence("\x1b[24~", dq::screenshotEvent());
    decoder.addSequence("\x1b[A", dq::extendedKeyEvent(dq::scan::pageUp));
    decoder.addSequence("\x1b[2", dq::extendedKeyEvent(dq::scan::insert));
  }
  return decoder;
}

std::vector<dq::KeyEvent> decodeInPieces(std::string_view bytes,
                                         const std::vector<std::size_t>& cuts, bool withTerminfo) {
  dq::KeyDecoder decoder = makeDecoder(withTerminfo);
  std::vector<dq::KeyEvent> keys;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    for (dq::KeyEvent& k : decoder.feed(bytes.substr(from, cut - from))) keys.push_back(k);
    from = cut;
  }
  for (dq::KeyEvent& k : decoder.feed(bytes.substr(from))) keys.push_back(k);
  for (dq::KeyEvent& k : decoder.flush()) keys.push_back(k);
  check(!decoder.pending(), "bytes pending after a flush");
  return keys;
}

void checkSplits(std::string_view bytes, bool withTerminfo) {
  const std::vector<dq::KeyEvent> whole = decodeInPieces(bytes, {}, withTerminfo);
  // Single cuts: at and after each Esc (where sequences start), at a few more places the
  // input's own bytes choose, at most 16 in all.
  std::vector<std::size_t> singles;
  for (std::size_t i = 0; i < bytes.size() && singles.size() < 12; ++i) {
    if (bytes[i] != '\x1b') continue;
    if (i > 0) singles.push_back(i);
    if (i + 1 < bytes.size()) singles.push_back(i + 1);
  }
  for (std::size_t i = 0; i < 4 && bytes.size() > 1; ++i) {
    singles.push_back(1 + static_cast<std::uint8_t>(bytes[i % bytes.size()]) % (bytes.size() - 1));
  }
  for (std::size_t cut : singles) {
    check(decodeInPieces(bytes, {cut}, withTerminfo) == whole, "one cut changed the keys");
  }
  // One byte at a time.
  std::vector<std::size_t> every;
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) every.push_back(cut);
  check(decodeInPieces(bytes, every, withTerminfo) == whole, "bytewise feeding changed the keys");
  // Pieces of the sizes the input's own bytes suggest.
  std::vector<std::size_t> cuts;
  std::uint32_t h = 2166136261u;
  for (std::size_t at = 0;;) {
    h = (h ^ static_cast<std::uint8_t>(bytes[at % bytes.size()])) * 16777619u;
    at += 1 + (h >> 24) % 9;
    if (at >= bytes.size()) break;
    cuts.push_back(at);
  }
  check(decodeInPieces(bytes, cuts, withTerminfo) == whole, "pieces changed the keys");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkSplits(bytes, false);
  checkSplits(bytes, true);
  return 0;
}
