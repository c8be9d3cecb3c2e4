#include "platform/terminal/terminal_capabilities.h"

#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/key_decoder.h"

namespace dq {
namespace {

struct Case {
  const char* terminal;
  std::string replies;
  bool kitty;
  bool sixel;
  bool done;
  std::optional<CellSize> cell;
};

// Replies as the terminals gave them to the query (kitty, CSI 16 t, DA1).
const Case kCases[] = {
    {"kitty 0.26", "\x1b_Gi=31;OK\x1b\\\x1b[6;17;8t\x1b[?62;c", true, false, true, CellSize{8, 17}},
    {"xterm -ti vt340", "\x1b[?63;1;2;4;6;9;15;16;22;28c", false, true, true, std::nullopt},
    {"xterm with window ops", "\x1b[6;17;8t\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", false, false,
     true, CellSize{8, 17}},
    {"tmux 3.3a", "\x1b[?1;2c", false, false, true, std::nullopt},
    {"kitty error reply", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c", false, false, true,
     std::nullopt},
    {"class 4 is not sixel", "\x1b[?4;2c", false, false, true, std::nullopt},
    {"no DA1 yet", "\x1b_Gi=31;OK\x1b\\", true, false, false, std::nullopt},
    {"half a reply", "\x1b[?63;4", false, false, false, std::nullopt},
    {"keys typed among the replies", "a\x1b[Ab\x1b[?62;4c", false, true, true, std::nullopt},
};

TEST(TerminalCapabilities, ReadsTheRepliesOfCommonTerminals) {
  for (const Case& c : kCases) {
    const TerminalCapabilities caps = parseCapabilityReplies(c.replies);
    EXPECT_EQ(caps.kittyGraphics, c.kitty) << c.terminal;
    EXPECT_EQ(caps.sixel, c.sixel) << c.terminal;
    EXPECT_EQ(caps.deviceAttributesSeen, c.done) << c.terminal;
    EXPECT_EQ(caps.cellSize, c.cell) << c.terminal;
  }
}

TEST(TerminalCapabilities, ReadsTheTrialEditAndTheCursorReportsAndKeepsOnlyTheKeys) {
  // Konsole answers the query but not the trial edit; kitty both; keys typed meanwhile.
  std::string rest;
  TerminalCapabilities caps =
      parseCapabilityReplies("\x1b_Gi=31;OK\x1b\\q\x1b[7;1R\x1b[7;1R\x1b[?62;1;4c", &rest);
  EXPECT_TRUE(caps.kittyGraphics);
  EXPECT_FALSE(caps.kittyFrameEdits);
  EXPECT_EQ(alternateScreenSwitches(caps), true);
  EXPECT_EQ(rest, "q");
  rest.clear();
  caps = parseCapabilityReplies(
      "\x1b_Gi=31;OK\x1b\\\x1b_Gi=32;OK\x1b\\\x1b[2;2R\x1b[3;3R\x1b[A\x1b[?62;c", &rest);
  EXPECT_TRUE(caps.kittyFrameEdits);
  EXPECT_EQ(alternateScreenSwitches(caps), false);
  EXPECT_EQ(rest, "\x1b[A");
  // kitty 0.26.5 under Xvfb, to the whole query: the edit answered with its frame number.
  rest.clear();
  caps = parseCapabilityReplies(
      "\x1b_Gi=31;OK\x1b\\\x1b_Gi=32,r=1;OK\x1b\\\x1b[1;1R\x1b[1;1R\x1b[6;18;9t\x1b[?62;c", &rest);
  EXPECT_TRUE(caps.kittyGraphics);
  EXPECT_TRUE(caps.kittyFrameEdits);
  EXPECT_EQ(alternateScreenSwitches(caps), true);
  EXPECT_EQ(caps.cellSize, (CellSize{9, 18}));
  EXPECT_EQ(rest, "");
  // Another image's answer, or an error, is no edit applied.
  caps = parseCapabilityReplies("\x1b_Gi=320;OK\x1b\\\x1b_Gi=32;ENOENT:x\x1b\\\x1b[?62;c");
  EXPECT_FALSE(caps.kittyFrameEdits);
  EXPECT_EQ(alternateScreenSwitches(caps), std::nullopt);
}

TEST(TerminalCapabilities, TheAlternateScreenTrialPutsTheCursorOffRowOne) {
  CapabilityQuestions questions;
  questions.enterAlternate = "\x1b[?1049h";
  questions.leaveAlternate = "\x1b[?1049l";
  const std::string query = capabilityQuery(questions);
  EXPECT_NE(
      query.find("\x1b[2;2H\x1b[?1049l\x1b[6n\x1b[?1049h\x1b[3;3H\x1b[?1049l\x1b[6n\x1b[?1049h"),
      std::string::npos);
  EXPECT_EQ(query.substr(query.size() - 3), "\x1b[c");
}

TEST(TerminalCapabilities, TmuxAndGnuScreenAreKnownByTermOrTheirVariables) {
  struct Case {
    const char* term;
    const char* tmux;
    const char* sty;
    bool inside;
  };
  for (const Case& c :
       {Case{"tmux-256color", nullptr, nullptr, true}, Case{"screen", nullptr, nullptr, true},
        Case{"screen.xterm-256color", nullptr, nullptr, true},
        Case{"xterm-256color", "/tmp/tmux-0/default,1,0", nullptr, true},
        Case{"xterm-256color", nullptr, "1234.pts-0.host", true},
        Case{"xterm-kitty", nullptr, nullptr, false}, Case{"xterm-screen", nullptr, nullptr, false},
        Case{nullptr, nullptr, nullptr, false}}) {
    EXPECT_EQ(insideMultiplexer(c.term, c.tmux, c.sty), c.inside) << (c.term ? c.term : "unset");
  }
}

// XTGETTCAP answers (names and values in hexadecimal): "RGB" or 2^24 colours is direct
// colour, "colors" a count; a refused name ("0+r") says nothing. The answers are no keys.
TEST(TerminalCapabilities, TheTerminalsWordOnItsColours) {
  struct Case {
    const char* reply;
    bool direct;
    int count;
  };
  for (const Case& c : {
           Case{"\x1bP1+r524742=382F382F38\x1b\\", true, 0},
           Case{"\x1bP1+r636F6C6F7273=323536\x1b\\", false, 256},
           Case{"\x1bP1+r636f6c6f7273=3136373737323136\x1b\\", true, 16777216},
           Case{"\x1bP0+r524742\x1b\\\x1bP1+r636F6C6F7273=38\x1b\\", false, 8},
           Case{"\x1bP1+r524742=382F382F38;636F6C6F7273=323536\x1b\\", true, 256},
           Case{"\x1bP1+r636F6C6F7273=3X\x1b\\", false, 0},
           // DECRQSS of the direct colour the query set: kept (xterm), or not (mlterm).
           Case{"\x1bP1$r0;38:2::1:2:3m\x1b\\", true, 0},
           Case{"\x1bP1$r0;38;5;16m\x1b\\", false, 0},
           // DECRQSS of the direct colour the query set: kept (xterm), or not (mlterm).
           Case{"\x1bP1$r0;38:2::1:2:3m\x1b\\", true, 0},
           Case{"\x1bP1$r0;38;5;16m\x1b\\", false, 0},
       }) {
    std::string rest;
    const TerminalCapabilities caps =
        parseCapabilityReplies(std::string("a") + c.reply + "\x1b[?62;c", &rest);
    EXPECT_EQ(caps.directColour, c.direct) << c.reply;
    EXPECT_EQ(caps.colourCount, c.count) << c.reply;
    EXPECT_TRUE(caps.deviceAttributesSeen);
    EXPECT_EQ(rest, "a");
  }
  CapabilityQuestions questions;
  questions.colours = true;
  const std::string query = capabilityQuery(questions);
  EXPECT_NE(query.find("\x1bP+q524742\x1b\\\x1bP+q636f6c6f7273\x1b\\"), std::string::npos);
  EXPECT_NE(query.find("\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m"), std::string::npos);
  EXPECT_EQ(capabilityQuery(false).find("\x1bP"), std::string::npos);
}

TEST(TerminalCapabilities, DeviceAttributesComeLastInTheQuery) {
  const std::string query = capabilityQuery(true);
  EXPECT_EQ(query.substr(0, 3), "\x1b_G");
  EXPECT_EQ(query.substr(query.size() - 3), "\x1b[c");
  EXPECT_EQ(capabilityQuery(false).find("\x1b_G"), std::string::npos);
}

TEST(TerminalCapabilities, QueryOnATerminalStopsAtTheDeviceAttributesAndKeepsTypedKeys) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  // The terminal's answer (and a key typed meanwhile) wait in the input already.
  const std::string answer = "x\x1b_Gi=31;OK\x1b\\\x1b[?62;c";
  ASSERT_EQ(write(master, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  std::string input;
  // A generous limit: the reply ends the wait, the limit only guards against hanging.
  const TerminalCapabilities caps = queryCapabilities(slave, slave, true, 10000, input);
  EXPECT_TRUE(caps.kittyGraphics);
  EXPECT_TRUE(caps.deviceAttributesSeen);
  // What the program asked reached the terminal.
  char buffer[256];
  const ssize_t n = read(master, buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), capabilityQuery(true));
  // The decoder keeps the key and drops the replies.
  KeyDecoder decoder;
  auto keys = decoder.feed(input);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].text, "x");
  close(master);
  close(slave);
}

}  // namespace
}  // namespace dq
