/*
 * Feeds terminal byte sequences to the key decoder and compares the key texts that come out. A
 * feed returns the keys completed so far and holds back an unfinished sequence or character, which
 * pending() reports; flush() stands for the expired Esc timeout and releases what is held. The
 * decoder therefore carries state between calls, and the tests use a new one wherever earlier
 * input must not matter. One table of cases serves two tests, fed whole and byte by byte.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dq {
namespace {

using namespace std::string_literals;

// Scan codes are written as the character of the same value: ';' is 0x3B, the F1 key, and 'H' is
// 0x48, the Up arrow.
std::string ext(char scanCode) {
  return extendedKey(scanCode);
}

// Decodes bytes fed in one piece, then flushes (as after the Esc timeout).
std::vector<std::string> decodeAll(KeyDecoder& decoder, const std::string& bytes) {
  // Events that are not plain keys are recorded as "<F12>", so one list of strings can hold both
  // kinds in their order of arrival.
  std::vector<std::string> texts;
  for (auto& e : decoder.feed(bytes))
    texts.push_back(e.kind == KeyEventKind::key ? e.text : "<F12>");
  for (auto& e : decoder.flush()) texts.push_back(e.kind == KeyEventKind::key ? e.text : "<F12>");
  return texts;
}

struct Case {
  const char* terminal;
  std::string bytes;
  std::vector<std::string> keys;
};

// A hex escape in a literal takes in all hex digits that follow, so a row with a digit or a letter
// a to f right after \x1b needs its literal split in two. A row containing a zero byte needs the s
// suffix, or the string would end there. In the Enter row, CR LF counts once and the following LF
// and CR once each, which makes three keys.
const std::vector<Case> kCases = {
    // xterm, normal and application cursor mode; kitty sends the same.
    {"xterm F1-F3", "\x1bOP\x1bOQ\x1bOR", {ext(';'), ext('<'), ext('=')}},
    {"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {ext('H'), ext('P'), ext('M'), ext('K')}},
    {"xterm app arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {ext('H'), ext('P'), ext('M'), ext('K')}},
    {"xterm Home End", "\x1b[H\x1b[F\x1bOH\x1bOF", {ext('G'), ext('O'), ext('G'), ext('O')}},
    {"PgUp PgDn", "\x1b[5~\x1b[6~", {ext('I'), ext('Q')}},
    {"Insert Delete", "\x1b[2~\x1b[3~", {ext('R'), ext('S')}},
    {"xterm Shift+F1, Ctrl+Up", "\x1b[1;2P\x1b[1;5A", {ext(';'), ext('H')}},
    {"xterm keypad Enter (app mode)", "\x1bOM", {"\r"}},
    // tmux/screen and the Linux console.
    {"tmux Home End", "\x1b[1~\x1b[4~", {ext('G'), ext('O')}},
    {"rxvt Home End", "\x1b[7~\x1b[8~", {ext('G'), ext('O')}},
    {"VT220 F1-F3", "\x1b[11~\x1b[12~\x1b[13~", {ext(';'), ext('<'), ext('=')}},
    {"Linux console F1-F3", "\x1b[[A\x1b[[B\x1b[[C", {ext(';'), ext('<'), ext('=')}},
    // Ordinary keys.
    {"Backspace both ways", "\x7f\x08", {"\x08", "\x08"}},
    {"Enter as CR, as LF, as CR LF", "\r\n\n\r", {"\r", "\r", "\r"}},
    {"Ctrl+C and Tab pass through", "\x03\t", {"\x03", "\t"}},
    {"typed text", "1 0", {"1", " ", "0"}},
    {"Ctrl+Space is dropped", "a\0b"s, {"a", "b"}},
    // Esc on its own and next to other keys.
    {"lone Esc", "\x1b", {"\x1b"}},
    {"Esc Esc", "\x1b\x1b", {"\x1b", "\x1b"}},
    {"Esc then a letter", "\x1bx", {"\x1b", "x"}},
    {"Esc Esc then Up", "\x1b\x1b\x1b[A", {"\x1b", "\x1b", ext('H')}},
    // F12 is the presenter's own key.
    {"F12", "\x1b[24~", {"<F12>"}},
    // Sequences that are not keys of the program vanish instead of being typed.
    {"F5 and F10", "\x1b[15~\x1b[21~x", {"x"}},
    {"device attributes reply", "\x1b[?62;4c", {}},
    {"kitty graphics reply", "\x1b_Gi=31;OK\x1b\\a", {"a"}},
    {"bracketed paste markers", "\x1b[200~hi\x1b[201~", {"h", "i"}},
    // UTF-8 typed characters become PC codes where the PC set has them.
    {"umlaut and micro", "\xc3\xa4\xc2\xb5", {"\x84", "\xe6"}},
    {"box drawing", "\xe2\x95\x94", {"\xc9"}},
    {"no PC code: dropped", "\xe2\x82\xac", {}},
    {"arrow glyph is no control key", "\xe2\x86\x91", {}},
    {"Latin-1 byte", "\xe9", {"\x82"}},
};

TEST(KeyDecoder, DecodesTheSequencesOfCommonTerminals) {
  for (const Case& c : kCases) {
    KeyDecoder decoder;
    EXPECT_EQ(decodeAll(decoder, c.bytes), c.keys) << c.terminal;
  }
}

TEST(KeyDecoder, SequenceSplitAtEveryByteGivesTheSameKeys) {
  for (const Case& c : kCases) {
    // A single byte cannot be split, so such a row would only repeat the whole feed.
    if (c.bytes.size() < 2) continue;
    KeyDecoder whole;
    const auto expected = decodeAll(whole, c.bytes);
    KeyDecoder split;
    std::vector<std::string> got;
    for (char b : c.bytes) {
      // Built with a count, so the zero byte of the Ctrl+Space row is still passed on as one byte.
      // There is no flush between the bytes, as that would turn a begun sequence into Esc and
      // typed characters.
      for (auto& e : split.feed(std::string(1, b))) {
        got.push_back(e.kind == KeyEventKind::key ? e.text : "<F12>");
      }
    }
    for (auto& e : split.flush()) got.push_back(e.kind == KeyEventKind::key ? e.text : "<F12>");
    EXPECT_EQ(got, expected) << c.terminal;
  }
}

TEST(KeyDecoder, EscapeWaitsForTheTimeoutBeforeItCounts) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.feed("\x1b").empty());
  EXPECT_TRUE(decoder.pending());
  // More bytes within the timeout complete a sequence.
  auto keys = decoder.feed("[");
  EXPECT_TRUE(keys.empty());
  keys = decoder.feed("D");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].text, ext('K'));
  EXPECT_FALSE(decoder.pending());
  // No more bytes: after the timeout the caller flushes and Esc arrives.
  EXPECT_TRUE(decoder.feed("\x1b").empty());
  // The test waits for no real time: calling flush is what tells the decoder that the timeout has
  // passed.
  keys = decoder.flush();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].text, "\x1b");
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, HalfASequenceFlushedIsEscThenTypedCharacters) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.feed("\x1b[").empty());
  std::vector<std::string> texts;
  for (auto& e : decoder.flush()) texts.push_back(e.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"\x1b", "["}));
}

TEST(KeyDecoder, SplitUtf8CharacterWaitsForItsLastByte) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.feed("\xe2\x95").empty());
  EXPECT_TRUE(decoder.pending());
  // The three bytes e2 95 90 form U+2550, which is 0xcd in the PC set.
  auto keys = decoder.feed("\x90");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].text, "\xcd");  // double horizontal line
}

TEST(KeyDecoder, CrAtTheEndOfOneReadAndLfAtTheStartOfTheNextIsOneEnter) {
  KeyDecoder decoder;
  // Enter is reported at the CR without waiting for a possible LF. The decoder remembers the CR
  // across feeds and swallows one LF, so the second LF is an Enter of its own.
  EXPECT_EQ(decoder.feed("\r").size(), 1u);
  EXPECT_TRUE(decoder.feed("\n").empty());
  EXPECT_EQ(decoder.feed("\n").size(), 1u);
}

TEST(KeyDecoder, AddedSequencesWinAndMayBeLongerThanBuiltIns) {
  KeyDecoder decoder;
  decoder.addSequence("\x1b[17~", KeyEvent{KeyEventKind::key, ext(';')});  // odd kf1
  decoder.addSequence("\x1bOw", KeyEvent{KeyEventKind::key, ext('O')});    // keypad End
  std::vector<std::string> texts;
  // Both sequences arrive in one piece and nothing is flushed, so the decoder has to find the end
  // of the first by itself.
  for (auto& e : decoder.feed("\x1b[17~\x1bOw")) texts.push_back(e.text);
  EXPECT_EQ(texts, (std::vector<std::string>{ext(';'), ext('O')}));
}

TEST(KeyDecoder, RunawaySequenceIsDroppedNotKeptForever) {
  KeyDecoder decoder;
  // None of these 202 bytes may come out as typed text, although the sequence never gets a final
  // byte.
  std::string noise = "\x1b[" + std::string(200, '1');
  EXPECT_TRUE(decoder.feed(noise).empty());
  EXPECT_FALSE(decoder.pending());
  // A letter would end a sequence that was still open and vanish with it; coming out as typed
  // shows that the decoder has started afresh.
  auto keys = decoder.feed("a");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].text, "a");
}

}  // namespace
}  // namespace dq
