#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dq {
namespace {

using namespace std::string_literals;

// Decodes bytes fed in one piece, then flushes (as after the Esc timeout).
std::vector<std::string> decodeAll(KeyDecoder& decoder, const std::string& bytes) {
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

const std::vector<Case> kCases = {
    // xterm, normal and application cursor mode; kitty sends the same.
    {"xterm F1-F3",
     "\x1bOP\x1bOQ\x1bOR",
     {extendedKey(scan::f1), extendedKey(scan::f2), extendedKey(scan::f3)}},
    {"xterm arrows",
     "\x1b[A\x1b[B\x1b[C\x1b[D",
     {extendedKey(scan::up), extendedKey(scan::down), extendedKey(scan::right),
      extendedKey(scan::left)}},
    {"xterm app arrows",
     "\x1bOA\x1bOB\x1bOC\x1bOD",
     {extendedKey(scan::up), extendedKey(scan::down), extendedKey(scan::right),
      extendedKey(scan::left)}},
    {"xterm Home End",
     "\x1b[H\x1b[F\x1bOH\x1bOF",
     {extendedKey(scan::home), extendedKey(scan::end), extendedKey(scan::home),
      extendedKey(scan::end)}},
    {"PgUp PgDn", "\x1b[5~\x1b[6~", {extendedKey(scan::pageUp), extendedKey(scan::pageDown)}},
    {"Insert Delete", "\x1b[2~\x1b[3~", {extendedKey(scan::insert), extendedKey(scan::del)}},
    {"xterm Shift+F1, Ctrl+Up",
     "\x1b[1;2P\x1b[1;5A",
     {extendedKey(scan::f1), extendedKey(scan::up)}},
    {"xterm keypad Enter (app mode)", "\x1bOM", {"\r"}},
    // tmux/screen and the Linux console.
    {"tmux Home End", "\x1b[1~\x1b[4~", {extendedKey(scan::home), extendedKey(scan::end)}},
    {"rxvt Home End", "\x1b[7~\x1b[8~", {extendedKey(scan::home), extendedKey(scan::end)}},
    {"VT220 F1-F3",
     "\x1b[11~\x1b[12~\x1b[13~",
     {extendedKey(scan::f1), extendedKey(scan::f2), extendedKey(scan::f3)}},
    {"Linux console F1-F3",
     "\x1b[[A\x1b[[B\x1b[[C",
     {extendedKey(scan::f1), extendedKey(scan::f2), extendedKey(scan::f3)}},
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
    {"Esc Esc then Up", "\x1b\x1b\x1b[A", {"\x1b", "\x1b", extendedKey(scan::up)}},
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
    {"no PC code: refused", "\xe2\x82\xac", {extendedKey(scan::notInCharacterSet)}},
    {"arrow glyph is no control key", "\xe2\x86\x91", {extendedKey(scan::notInCharacterSet)}},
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
    if (c.bytes.size() < 2) continue;
    KeyDecoder whole;
    const auto expected = decodeAll(whole, c.bytes);
    KeyDecoder split;
    std::vector<std::string> got;
    for (char b : c.bytes) {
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
  EXPECT_EQ(keys[0].text, extendedKey(scan::left));
  EXPECT_FALSE(decoder.pending());
  // No more bytes: after the timeout the caller flushes and Esc arrives.
  EXPECT_TRUE(decoder.feed("\x1b").empty());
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
  auto keys = decoder.feed("\x90");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].text, "\xcd");  // double horizontal line
}

TEST(KeyDecoder, CrAtTheEndOfOneReadAndLfAtTheStartOfTheNextIsOneEnter) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.feed("\r").size(), 1u);
  EXPECT_TRUE(decoder.feed("\n").empty());
  EXPECT_EQ(decoder.feed("\n").size(), 1u);
}

TEST(KeyDecoder, AddedSequencesWinAndMayBeLongerThanBuiltIns) {
  KeyDecoder decoder;
  decoder.addSequence("\x1b[17~", KeyEvent{KeyEventKind::key, extendedKey(scan::f1)});  // odd kf1
  decoder.addSequence("\x1bOw", KeyEvent{KeyEventKind::key, extendedKey(scan::end)});  // keypad End
  std::vector<std::string> texts;
  for (auto& e : decoder.feed("\x1b[17~\x1bOw")) texts.push_back(e.text);
  EXPECT_EQ(texts, (std::vector<std::string>{extendedKey(scan::f1), extendedKey(scan::end)}));
}

// Each built-in sequence gives its key, and so does the same sequence with a modifier
// (Shift, Ctrl, Alt) in the form xterm writes it: ESC [1;5A, ESC [3;5~, ESC O5P.
TEST(KeyDecoder, EveryBuiltInSequenceGivesItsKeyAlsoWithAModifier) {
  for (const KeySequence& s : builtInKeySequences()) {
    const std::string& b = s.bytes;
    ASSERT_GE(b.size(), 3u);
    std::string modified;
    if (b[1] == 'O') {
      modified = "\x1bO5" + b.substr(2);
    } else if (b[2] == '[') {
      modified = b;  // the Linux console's F keys carry no modifiers
    } else if (b.back() == '~') {
      modified = b.substr(0, b.size() - 1) + ";5~";
    } else {
      modified = "\x1b[1;5" + b.substr(2);
    }
    for (const std::string& bytes : {b, modified}) {
      KeyDecoder decoder;
      std::vector<KeyEvent> keys = decoder.feed(bytes);
      for (KeyEvent& k : decoder.flush()) keys.push_back(k);
      EXPECT_EQ(keys, std::vector<KeyEvent>{s.event}) << bytes.substr(1);
    }
  }
}

// The first parameter before a letter: a count or lone modifier that the cursor keys take
// and F1..F3 do not.
TEST(KeyDecoder, CursorKeysTakeACountAndFunctionKeysDoNot) {
  KeyDecoder decoder;
  std::vector<std::string> texts;
  for (auto& e : decoder.feed("\x1b[5A\x1b[2Px\x1b[0P")) texts.push_back(e.text);
  EXPECT_EQ(texts, (std::vector<std::string>{extendedKey(scan::up), "x", extendedKey(scan::f1)}));
}

// A terminal's own sequence replaces a built-in one of the same bytes; the modified forms
// still follow the built-in sequence, and a longer sequence of the table wins.
TEST(KeyDecoder, TerminalSequencesMergeIntoTheTable) {
  KeyDecoder decoder;
  decoder.addSequence("\x1b[A", extendedKeyEvent(scan::pageUp));
  decoder.addSequence("\x1b[2", extendedKeyEvent(scan::home));
  decoder.addSequence("x", extendedKeyEvent(scan::end));  // not an escape sequence: ignored
  std::vector<std::string> texts;
  for (auto& e : decoder.feed("\x1b[A\x1b[1;5A\x1b[2~\x1b[2x")) texts.push_back(e.text);
  EXPECT_EQ(texts,
            (std::vector<std::string>{extendedKey(scan::pageUp), extendedKey(scan::up),
                                      extendedKey(scan::insert), extendedKey(scan::home), "x"}));
}

TEST(KeyDecoder, RunawaySequenceIsDroppedNotKeptForever) {
  KeyDecoder decoder;
  std::string noise = "\x1b[" + std::string(200, '1');
  EXPECT_TRUE(decoder.feed(noise).empty());
  EXPECT_FALSE(decoder.pending());
  auto keys = decoder.feed("a");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].text, "a");
}

}  // namespace
}  // namespace dq
