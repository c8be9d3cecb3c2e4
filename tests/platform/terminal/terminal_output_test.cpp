// Drives the terminal presenter on a pseudo-terminal and checks what reaches the terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/palette.h"
#include "platform/pictures/picture_scaling.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_frame.h"
#include "platform/terminal/terminal_presenter.h"

namespace dq {
namespace {

// The presenter reads what the terminal is from $TERM and $COLORTERM: the tests fix them
// (screen: the alternate screen is "\x1b[?1049h", 8 colours), and set them where they try
// other terminals.
const bool kTerminalNamed = [] {
  ::setenv("TERM", "screen", 1);
  ::unsetenv("COLORTERM");
  return true;
}();

// A pseudo-terminal of the given size; the presenter gets the slave side.
struct Pty {
  int master = -1;
  int slave = -1;
  explicit Pty(int rows = 25, int columns = 80, int cellWidth = 0, int cellHeight = 0) {
    winsize ws{};
    ws.ws_xpixel = static_cast<unsigned short>(columns * cellWidth);
    ws.ws_ypixel = static_cast<unsigned short>(rows * cellHeight);
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) ADD_FAILURE() << "openpty";
  }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  void resize(int rows, int columns) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master, TIOCSWINSZ, &ws);
  }
  void type(const std::string& bytes) const {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads what the terminal got until the byte sequence ends with marker (or EOF).
  std::string readUntil(const std::string& marker) const {
    std::string got;
    while (got.size() < marker.size() ||
           got.compare(got.size() - marker.size(), marker.size(), marker) != 0) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) break;  // a safety net against hanging, not a timing check
      char buffer[65536];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
};

// Reads everything the presenter sent up to a beep, which marks the end of what it sent.
std::string frameBytes(TerminalPresenter& presenter, const Pty& pty) {
  presenter.beep();
  std::string got = pty.readUntil("\a");
  if (!got.empty()) got.pop_back();
  return got;
}

constexpr int kShortAnswerMs = 200;

std::unique_ptr<TerminalPresenter> take(const Pty& pty,
                                        GraphicsChoice graphics = GraphicsChoice::cells) {
  std::string error;
  // Nothing answers on this pseudo-terminal: a short wait for the answers.
  auto presenter = makeTerminalPresenter(pty.slave, pty.slave, graphics, error, kShortAnswerMs);
  EXPECT_NE(presenter, nullptr) << error;
  return presenter;
}

// A small terminal emulator: enough of the VT100/xterm language to show what the
// presenter's bytes draw (cursor moves, colours, erase, UTF-8, late wrap at the margin).
struct Emulator {
  struct Cell {
    char32_t glyph = U' ';
    int fg = 7;
    int bg = 0;
  };
  int rows, columns;
  std::vector<Cell> cells;
  int row = 1, column = 1;
  bool wrapPending = false;
  int fg = 7, bg = 0;
  bool cursorVisible = true;
  bool alternate = false;
  bool backgroundErase = true;  // bce: an erase fills with the background set, else default
  int erases = 0;
  std::vector<std::string> strings;                            // DCS and APC strings received
  std::function<void(const std::string&, int, int)> onString;  // string, cursor row, column
  std::function<void()> onErase;
  Emulator(int r = 25, int c = 80) : rows(r), columns(c), cells(static_cast<std::size_t>(r * c)) {}

  Cell& at(int r, int c) { return cells[static_cast<std::size_t>((r - 1) * columns + (c - 1))]; }

  static int pcColour(int ansi) {
    constexpr int kPcOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kPcOf[ansi];
  }

  void sgr(const std::vector<int>& ps) {
    if (ps.empty()) {
      fg = 7;
      bg = 0;
    }
    for (std::size_t k = 0; k < ps.size(); ++k) {
      const int p = ps[k];
      if ((p == 38 || p == 48) && k + 1 < ps.size()) {
        // An exact colour (the start-up's question of direct colour): not a PC colour.
        (p == 38 ? fg : bg) = -2;
        k += ps[k + 1] == 2 ? 4 : 2;
        continue;
      }
      if (p == 0)
        fg = 7, bg = 0;
      else if (p >= 30 && p <= 37)
        fg = pcColour(p - 30);
      else if (p >= 90 && p <= 97)
        fg = 8 + pcColour(p - 90);
      else if (p >= 40 && p <= 47)
        bg = pcColour(p - 40);
      else if (p >= 100 && p <= 107)
        bg = 8 + pcColour(p - 100);
      else if (p == 49)
        bg = -1;  // the terminal's default background
      else
        ADD_FAILURE() << "unexpected SGR " << p;
    }
  }

  void put(char32_t glyph) {
    if (wrapPending) {
      wrapPending = false;
      column = 1;
      if (row < rows)
        ++row;
      else
        ADD_FAILURE() << "the terminal would scroll";
    }
    at(row, column) = Cell{glyph, fg, bg};
    if (column == columns)
      wrapPending = true;
    else
      ++column;
  }

  void feed(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        const char kind = bytes[i + 1];
        if (kind == '\\') {
          i += 2;
          continue;
        }
        if (kind == 'P' || kind == '_') {
          // DCS (sixel) and APC (kitty graphics) strings: recorded, drawing nothing here;
          // the start-up's questions of the terminal's colours (XTGETTCAP, DECRQSS) are not
          // kept.
          const std::size_t end = bytes.find("\x1b\\", i + 2);
          ASSERT_NE(end, std::string::npos) << "unterminated string sequence";
          if (bytes.compare(i, 4, "\x1bP+q") != 0 && bytes.compare(i, 4, "\x1bP$q") != 0) {
            strings.push_back(bytes.substr(i, end + 2 - i));
            if (onString) onString(strings.back(), row, column);
          }
          i = end + 2;
          continue;
        }
        ASSERT_EQ(kind, '[') << "only CSI sequences expected at " << i;
        std::size_t j = i + 2;
        const bool priv = j < bytes.size() && bytes[j] == '?';
        if (priv) ++j;
        std::vector<int> ps;
        std::string number;
        while (j < bytes.size() &&
               (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';')) {
          if (bytes[j] == ';') {
            ps.push_back(number.empty() ? 0 : std::stoi(number));
            number.clear();
          } else {
            number += bytes[j];
          }
          ++j;
        }
        if (!number.empty()) ps.push_back(std::stoi(number));
        ASSERT_LT(j, bytes.size());
        const char final = bytes[j];
        i = j + 1;
        if (priv) {
          for (int p : ps) {
            if (p == 25) cursorVisible = final == 'h';
            if (p == 1049) alternate = final == 'h';
          }
        } else if (final == 'H') {
          row = ps.size() > 0 && ps[0] > 0 ? ps[0] : 1;
          column = ps.size() > 1 && ps[1] > 0 ? ps[1] : 1;
          wrapPending = false;
        } else if (final == 'm') {
          sgr(ps);
        } else if (final == 'n' || final == 't' || final == 'c') {
          // What the presenter asks the terminal at the start (cursor, cell size, attributes).
        } else if (final == 'J') {
          ASSERT_EQ(ps, std::vector<int>{2});
          for (Cell& c : cells) c = Cell{U' ', 7, backgroundErase ? bg : -1};
          ++erases;
          if (onErase) onErase();
        } else {
          ADD_FAILURE() << "unexpected CSI final " << final;
        }
        continue;
      }
      if (b == 0x18 || b == 0x07) {
        ++i;
        continue;
      }
      ASSERT_GE(b, 0x20u) << "control byte " << int(b);
      // UTF-8
      char32_t cp = b;
      std::size_t len = 1;
      if (b >= 0xF0)
        cp = b & 0x07, len = 4;
      else if (b >= 0xE0)
        cp = b & 0x0F, len = 3;
      else if (b >= 0xC0)
        cp = b & 0x1F, len = 2;
      for (std::size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      i += len;
      put(cp);
    }
  }
};

// Compares the emulated screen with the model's grid.
void expectShows(Emulator& emulator, const ScreenModel& screen, bool textCellsOnly = false) {
  const bool graphics = screen.mode == ScreenMode::graphics;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const Cell& cell = screen.at(r, c);
      const bool blank = cell.code == ' ' || cell.code == 0 || cell.code == 255;
      if (blank && textCellsOnly) continue;
      const Emulator::Cell& shown = emulator.at(r, c);
      const char32_t glyph = blank ? U' ' : cp437ToUnicode(cell.code);
      const char32_t shownGlyph = shown.glyph == U'\u00A0' ? U' ' : shown.glyph;
      ASSERT_EQ(shownGlyph, glyph) << "row " << r << " column " << c;
      ASSERT_EQ(shown.bg, 0) << "row " << r << " column " << c;
      if (!blank) {
        ASSERT_EQ(shown.fg, graphics ? cell.colour : 7) << "row " << r << " column " << c;
      }
    }
  }
}

ScreenModel menuScreen() {
  ScreenModel screen;
  putText(screen, "DQ2270 Transient Digitizer");
  lineEnd(screen);
  lineEnd(screen);
  for (int i = 1; i <= 10; ++i) {
    putText(screen, " " + std::to_string(i) + ". Menu entry number " + std::to_string(i));
    lineEnd(screen);
  }
  putText(screen, "Enter choice (1 to 10): ? ");
  return screen;
}

TEST(TerminalOutput, TakesTheTerminalAndGivesItBackOnDestruction) {
  Pty pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  auto presenter = take(pty);
  const std::string enter = frameBytes(*presenter, pty);
  EXPECT_NE(enter.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(enter.find("\x1b[?25l"), std::string::npos);
  termios during{};
  tcgetattr(pty.slave, &during);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);

  presenter->present(menuScreen());
  frameBytes(*presenter, pty);
  presenter.reset();
  const std::string restore = pty.readUntil("\x1b[?1049l");
  EXPECT_NE(restore.find("\x1b[0m"), std::string::npos);
  EXPECT_NE(restore.find("\x1b[?25h"), std::string::npos);
  termios after{};
  tcgetattr(pty.slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(TerminalOutput, OneWritePerFrameAndAChangedCellCostsAFewBytes) {
  Pty pty;
  auto presenter = take(pty);
  frameBytes(*presenter, pty);
  ScreenModel screen = menuScreen();

  auto writes = presenter->outputStats().writes;
  presenter->present(screen);
  EXPECT_EQ(presenter->outputStats().writes, writes + 1);
  const std::string full = frameBytes(*presenter, pty);

  putCharacter(screen, '5');
  writes = presenter->outputStats().writes;
  presenter->present(screen);
  EXPECT_EQ(presenter->outputStats().writes, writes + 1);
  const std::string one = frameBytes(*presenter, pty);
  EXPECT_LE(one.size(), 12u) << "one typed character";
  EXPECT_NE(one.find('5'), std::string::npos);

  // Nothing changed: nothing sent.
  writes = presenter->outputStats().writes;
  presenter->present(screen);
  EXPECT_EQ(presenter->outputStats().writes, writes);

  Emulator emulator;
  emulator.feed(full + one);
  expectShows(emulator, screen);
}

TEST(TerminalOutput, DiffedFramesAlwaysShowTheModel) {
  Pty pty;
  auto presenter = take(pty);
  Emulator emulator;
  emulator.feed(frameBytes(*presenter, pty));
  std::mt19937 random(2270);
  ScreenModel screen;
  for (int step = 0; step < 60; ++step) {
    if (step == 30) setGraphicsMode(screen);
    const int changes = 1 + static_cast<int>(random() % 40);
    for (int k = 0; k < changes; ++k) {
      locateCursor(screen, 1 + static_cast<int>(random() % kRows),
                   1 + static_cast<int>(random() % kColumns));
      screen.colour = static_cast<std::uint8_t>(random() % 16);
      putCharacter(screen, static_cast<std::uint8_t>(random() % 8 == 0 ? ' ' : random() % 256));
    }
    if (step % 17 == 0) clearScreen(screen);
    presenter->present(screen);
    emulator.feed(frameBytes(*presenter, pty));
    expectShows(emulator, screen);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(emulator.cursorVisible);
  }
}

TEST(TerminalOutput, CursorShowsOnlyWhileALineIsTyped) {
  Pty pty;
  auto presenter = take(pty);
  Emulator emulator;
  emulator.feed(frameBytes(*presenter, pty));
  ScreenModel screen = menuScreen();
  screen.lineEditing = true;
  ++screen.version;
  presenter->present(screen);
  emulator.feed(frameBytes(*presenter, pty));
  EXPECT_TRUE(emulator.cursorVisible);
  EXPECT_EQ(emulator.row, screen.cursorRow);
  EXPECT_EQ(emulator.column, screen.cursorColumn);
  screen.lineEditing = false;
  ++screen.version;
  presenter->present(screen);
  emulator.feed(frameBytes(*presenter, pty));
  EXPECT_FALSE(emulator.cursorVisible);
}

TEST(TerminalOutput, DecodesTypedKeysAndHandlesF12Itself) {
  Pty pty;
  auto presenter = take(pty);
  int screenshots = 0;
  presenter->onScreenshot = [&] { ++screenshots; };
  Keyboard keyboard;
  pty.type(
      "\x1bOP"
      "a\x7f\r"
      "\x1b[24~"
      "\x1b[6~");
  while (keyboard.keys.size() < 5) presenter->waitForInput(keyboard, 5000);
  const std::vector<std::string> expected{extendedKey(scan::f1), "a", "\x08", "\r",
                                          extendedKey(scan::pageDown)};
  EXPECT_EQ(std::vector<std::string>(keyboard.keys.begin(), keyboard.keys.end()), expected);
  EXPECT_EQ(screenshots, 1);

  // A lone Esc arrives once the short wait for the rest of a sequence is over.
  keyboard.keys.clear();
  pty.type("\x1b");
  while (keyboard.keys.empty()) presenter->waitForInput(keyboard, -1);
  EXPECT_EQ(keyboard.keys.front(), "\x1b");
}

TEST(TerminalOutput, ZeroTimeoutOnlyCollectsWhatIsWaiting) {
  Pty pty;
  auto presenter = take(pty);
  Keyboard keyboard;
  presenter->waitForInput(keyboard, 0);
  EXPECT_TRUE(keyboard.keys.empty());
  EXPECT_FALSE(keyboard.closeRequested);
}

TEST(TerminalOutput, AnEscTypedAheadIsCompleteWhenWaitingInputIsCollected) {
  // A wait that discards keys typed ahead collects them with a zero timeout: an Esc typed
  // while the program was busy must be among them, not left half-decoded to end the next
  // message.
  Pty pty;
  auto presenter = take(pty);
  Keyboard keyboard;
  pty.type("\x1b");
  ::usleep(20'000);  // typed a moment before the program looks
  presenter->waitForInput(keyboard, 0);
  ASSERT_EQ(keyboard.keys.size(), 1u);
  EXPECT_EQ(keyboard.keys.front(), "\x1b");
  // A whole sequence typed ahead is one key, not an Esc.
  keyboard.keys.clear();
  pty.type("\x1b[A");
  ::usleep(20'000);
  presenter->waitForInput(keyboard, 0);
  ASSERT_EQ(keyboard.keys.size(), 1u);
  EXPECT_EQ(keyboard.keys.front(), extendedKey(scan::up));
}

TEST(TerminalOutput, TooSmallTerminalShowsANoticeThenRedrawsWhenLargeEnough) {
  Pty pty;
  auto presenter = take(pty);
  frameBytes(*presenter, pty);
  ScreenModel screen = menuScreen();
  presenter->present(screen);
  frameBytes(*presenter, pty);

  Keyboard keyboard;
  pty.resize(20, 70);
  ::raise(SIGWINCH);
  presenter->waitForInput(keyboard, 0);
  const std::string notice = frameBytes(*presenter, pty);
  EXPECT_NE(notice.find("80x25"), std::string::npos);
  EXPECT_EQ(notice.find("Menu entry"), std::string::npos);

  // Keys typed while the notice shows are refused with a beep: the operator cannot see
  // what they would do.
  pty.type("7\r");
  presenter->waitForInput(keyboard, 300);
  EXPECT_TRUE(keyboard.keys.empty());
  EXPECT_EQ(pty.readUntil("\a"), "\a");

  pty.resize(30, 100);
  ::raise(SIGWINCH);
  presenter->waitForInput(keyboard, 0);
  Emulator emulator(30, 100);
  emulator.feed(frameBytes(*presenter, pty));
  expectShows(emulator, screen);
  // Once the screen shows, keys come again.
  pty.type("7");
  while (keyboard.keys.empty()) presenter->waitForInput(keyboard, 5000);
  EXPECT_EQ(keyboard.keys.front(), "7");
}

TEST(TerminalOutput, ShellGetsTheNormalScreenThenTheProgramTakesItBack) {
  Pty pty;
  auto presenter = take(pty);
  frameBytes(*presenter, pty);
  ScreenModel screen = menuScreen();
  presenter->present(screen);
  frameBytes(*presenter, pty);

  const ShellOutcome outcome = presenter->runShell("/bin/true", "Type EXIT to return");
  EXPECT_TRUE(outcome.started);
  const std::string bytes = frameBytes(*presenter, pty);
  const auto leave = bytes.find("\x1b[?1049l");
  // Written in the terminal's normal modes, where output processing may double the CR.
  auto message = bytes.find("Type EXIT to return\r");
  EXPECT_NE(bytes.find('\n', message), std::string::npos);
  const auto back = bytes.find("\x1b[?1049h");
  ASSERT_NE(leave, std::string::npos);
  ASSERT_NE(message, std::string::npos);
  ASSERT_NE(back, std::string::npos);
  EXPECT_LT(leave, message);
  EXPECT_LT(message, back);
  Emulator emulator;
  emulator.feed(bytes.substr(back));
  expectShows(emulator, screen);
  termios during{};
  tcgetattr(pty.slave, &during);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
}

TEST(TerminalOutput, ShellThatCannotStartReportsWhy) {
  Pty pty;
  auto presenter = take(pty);
  const ShellOutcome outcome = presenter->runShell("/nonexistent/dq2270-shell", "");
  EXPECT_FALSE(outcome.started);
  EXPECT_EQ(outcome.startErrno, ENOENT);
}

// A graph-like screen: a label as text and a yellow line through cells that hold no text.
ScreenModel graphScreen() {
  ScreenModel screen;
  setGraphicsMode(screen);
  screen.colour = 15;
  putText(screen, "F1 Help");
  for (int x = 80; x < 168; ++x) screen.pixel(x, 9 * kCellHeight + 5) = 14;
  ++screen.version;
  return screen;
}

TEST(TerminalOutput, CellPictureDrawsTheGraphInCharactersAroundTheText) {
  Pty pty;
  auto presenter = take(pty, GraphicsChoice::cells);
  Emulator emulator;
  emulator.feed(frameBytes(*presenter, pty));
  const ScreenModel screen = graphScreen();
  presenter->present(screen);
  emulator.feed(frameBytes(*presenter, pty));
  expectShows(emulator, screen, true);
  for (int column = 11; column <= 21; ++column) {
    const Emulator::Cell& cell = emulator.at(10, column);
    EXPECT_GE(cell.glyph, U'\u2800') << column;
    EXPECT_LE(cell.glyph, U'\u28FF') << column;
    EXPECT_EQ(cell.fg, 14) << column;
  }
  EXPECT_EQ(emulator.at(11, 15).glyph, U' ');
}

TEST(TerminalOutput, SixelPictureIsSentWhenItChangesAndNotForText) {
  Pty pty(25, 80, 8, 14);
  auto presenter = take(pty, GraphicsChoice::sixel);
  Emulator emulator;
  emulator.feed(frameBytes(*presenter, pty));
  ScreenModel screen = graphScreen();
  presenter->present(screen);
  emulator.feed(frameBytes(*presenter, pty));
  ASSERT_EQ(emulator.strings.size(), 1u);
  const std::string whole = emulator.strings[0];
  EXPECT_EQ(whole.substr(0, 3), "\x1bP0");
  expectShows(emulator, screen, true);

  // Only text changes: no picture is sent.
  locateCursor(screen, 1, 20);
  putText(screen, "CRSR1: 200");
  presenter->present(screen);
  emulator.feed(frameBytes(*presenter, pty));
  EXPECT_EQ(emulator.strings.size(), 1u);
  expectShows(emulator, screen, true);

  // One more pixel: the picture again, and the text still right on top of it.
  screen.pixel(400, 200) = 12;
  ++screen.version;
  presenter->present(screen);
  emulator.feed(frameBytes(*presenter, pty));
  ASSERT_EQ(emulator.strings.size(), 2u);
  expectShows(emulator, screen, true);

  // Back to the text screen: the picture is erased, not left behind the blanks.
  const int erases = emulator.erases;
  setTextMode(screen);
  putText(screen, "MAIN MENU");
  presenter->present(screen);
  emulator.feed(frameBytes(*presenter, pty));
  EXPECT_EQ(emulator.erases, erases + 1);
  EXPECT_EQ(emulator.strings.size(), 2u);
  expectShows(emulator, screen);
}

// The pixels a sixel terminal shows: each sixel string painted at its cursor cell, pixels
// that a string does not write staying as they were (the strings say P2 = 1).
struct SixelCanvas {
  CellSize cell;
  int width, height;
  std::vector<int> pixels;
  SixelCanvas(CellSize c)
      : cell(c),
        width(kColumns * c.width),
        height(kRows * c.height),
        pixels(static_cast<std::size_t>(width * height), 0) {}

  void paint(const std::string& s, int row, int column) {
    ASSERT_EQ(s.rfind("\x1bP0;1;0q", 0), 0u);
    ASSERT_GT(row, 0) << "sixel sent with the cursor nowhere known";
    const int x0 = (column - 1) * cell.width;
    const int y0 = (row - 1) * cell.height;
    std::size_t i = s.find('q') + 1;
    const std::size_t end = s.size() - 2;
    auto number = [&] {
      int v = 0;
      while (i < end && std::isdigit(static_cast<unsigned char>(s[i]))) v = v * 10 + (s[i++] - '0');
      return v;
    };
    int x = 0, y = 0, colour = 0;
    while (i < end) {
      const char c = s[i++];
      if (c == '"') {
        for (int k = 0; k < 4; ++k) {
          number();
          if (k < 3) ++i;
        }
      } else if (c == '#') {
        colour = number();
        if (i < end && s[i] == ';') {  // a colour definition: ;2;r;g;b
          for (int k = 0; k < 4; ++k) {
            ++i;
            number();
          }
        }
      } else if (c == '$') {
        x = 0;
      } else if (c == '-') {
        x = 0;
        y += 6;
      } else {
        int n = 1;
        char sixel = c;
        if (c == '!') {
          n = number();
          sixel = s[i++];
        }
        const int bits = sixel - 0x3F;
        for (int k = 0; k < n; ++k, ++x) {
          for (int b = 0; b < 6; ++b) {
            if (!(bits & (1 << b))) continue;
            const int px = x0 + x, py = y0 + y + b;
            ASSERT_LT(px, width);
            ASSERT_LT(py, height) << "the picture would scroll the screen";
            pixels[static_cast<std::size_t>(py * width + px)] = colour;
          }
        }
      }
    }
  }
};

TEST(TerminalOutput, SixelPatchesKeepTheTerminalPictureEqualToTheModel) {
  const CellSize cell{8, 17};  // xterm's cells are taller than the PC's
  Pty pty(25, 80, cell.width, cell.height);
  auto presenter = take(pty, GraphicsChoice::sixel);
  Emulator emulator;
  SixelCanvas canvas(cell);
  emulator.onString = [&](const std::string& s, int row, int column) {
    canvas.paint(s, row, column);
  };
  // Erasing the screen removes the pictures: what is not sent again is unknown (-1).
  emulator.onErase = [&] { std::fill(canvas.pixels.begin(), canvas.pixels.end(), -1); };
  emulator.feed(frameBytes(*presenter, pty));
  ScreenModel screen = graphScreen();
  // Cursors as the graph draws them: dashed lines put and taken away by exclusive or.
  auto verticalLine = [&](int x) {
    for (int y = 20; y < 330; y += 2) screen.pixel(x, y) ^= 10;
  };
  auto horizontalLine = [&](int y) {
    for (int x = 40; x < 620; x += 3) screen.pixel(x, y) ^= 12;
  };
  std::mt19937 random(7);
  int vx = 300, hy = 150;
  verticalLine(vx);
  horizontalLine(hy);
  for (int step = 0; step < 40; ++step) {
    verticalLine(vx);
    horizontalLine(hy);
    vx = 40 + static_cast<int>(random() % 580);
    hy = 20 + static_cast<int>(random() % 310);
    verticalLine(vx);
    horizontalLine(hy);
    locateCursor(screen, 1, 30);
    screen.colour = 14;
    putText(screen, "CRSR2: " + std::to_string(hy) + "   ");
    if (step % 9 == 4) {
      locateCursor(screen, 1, 30);
      putText(screen, "              ");  // the text goes, the picture shows again
    }
    ++screen.version;
    presenter->present(screen);
    emulator.feed(frameBytes(*presenter, pty));
    if (HasFatalFailure()) return;
    expectShows(emulator, screen, true);

    const TextCellMask text = textCells(screen);
    Framebuffer picture{};
    pictureFramebuffer(screen, text, picture);
    const IndexedImage expected = scaleCells(picture, cell, kAllCells);
    for (int y = 0; y < canvas.height; ++y) {
      for (int x = 0; x < canvas.width; ++x) {
        const int i = (y / cell.height) * kColumns + x / cell.width;
        if (text[i]) continue;  // text lies on top there
        // On a 25-line terminal the picture stops above the last line, which an image
        // would scroll; row 25 of the graph holds only text.
        if (y / cell.height == kRows - 1) continue;
        ASSERT_EQ(canvas.pixels[static_cast<std::size_t>(y * canvas.width + x)], expected.at(x, y))
            << "step " << step << " pixel " << x << "," << y;
      }
    }
  }
}

// The kitty image a terminal shows, from the graphics commands it gets: a=T (re)places
// the whole image; a=f edits a rectangle of it only where the terminal applies edits (kitty
// does, Konsole answers the query but ignores them).
struct KittyScreen {
  bool appliesEdits = false;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::string pendingKeys, pendingPayload;  // a command sent in chunks (m=1)
  int replacements = 0, edits = 0;

  static std::string key(const std::string& keys, const std::string& name) {
    std::size_t at = 0;
    while (at < keys.size()) {
      const std::size_t comma = std::min(keys.find(',', at), keys.size());
      const std::string pair = keys.substr(at, comma - at);
      if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
      at = comma + 1;
    }
    return {};
  }
  static int number(const std::string& keys, const std::string& name) {
    const std::string v = key(keys, name);
    return v.empty() ? 0 : std::stoi(v);
  }
  static std::vector<std::uint8_t> inflate(const std::string& base64) {
    std::vector<std::uint8_t> packed;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : base64) {
      const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      const char* at = std::strchr(digits, c);
      if (c == '=' || at == nullptr) continue;
      bits = (bits << 6) | static_cast<std::uint32_t>(at - digits);
      count += 6;
      if (count >= 8) {
        count -= 8;
        packed.push_back(static_cast<std::uint8_t>(bits >> count));
      }
    }
    std::vector<std::uint8_t> out(640 * 350 * 3 * 4);
    uLongf size = out.size();
    EXPECT_EQ(uncompress(out.data(), &size, packed.data(), packed.size()), Z_OK);
    out.resize(size);
    return out;
  }
  void command(const std::string& apc) {
    // ESC _ G keys ; payload ESC backslash
    const std::string body = apc.substr(3, apc.size() - 5);
    const std::size_t semicolon = body.find(';');
    const std::string keys = body.substr(0, semicolon);
    const std::string payload = semicolon == std::string::npos ? "" : body.substr(semicolon + 1);
    if (pendingKeys.empty()) pendingKeys = keys;
    pendingPayload += payload;
    if (key(keys, "m") == "1") return;
    const std::string all = pendingKeys;
    const std::string data = pendingPayload;
    pendingKeys.clear();
    pendingPayload.clear();
    const std::string action = key(all, "a");
    if (action == "T") {
      ++replacements;
      width = number(all, "s");
      height = number(all, "v");
      rgb = inflate(data);
      EXPECT_EQ(rgb.size(), static_cast<std::size_t>(width * height * 3));
    } else if (action == "f") {
      ++edits;
      if (!appliesEdits) return;
      const int x0 = number(all, "x"), y0 = number(all, "y");
      const int w = number(all, "s"), h = number(all, "v");
      const std::vector<std::uint8_t> patch = inflate(data);
      for (int y = 0; y < h; ++y) {
        std::copy_n(patch.begin() + y * w * 3, w * 3, rgb.begin() + ((y0 + y) * width + x0) * 3);
      }
    }
  }
  Rgb at(int x, int y) const {
    const std::size_t i = static_cast<std::size_t>((y * width + x) * 3);
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

bool sameColour(Rgb a, Rgb b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

// The graph in a terminal that answers the kitty query, and that either applies frame edits
// (and answers the trial edit OK) or ignores them: the picture follows the model in both.
TEST(TerminalOutput, KittyPictureFollowsTheModelWithOrWithoutFrameEdits) {
  for (const bool appliesEdits : {true, false}) {
    for (const GraphicsChoice choice : {GraphicsChoice::automatic, GraphicsChoice::kitty}) {
      SCOPED_TRACE(appliesEdits ? "edits applied" : "edits ignored");
      Pty pty(25, 80, 8, 14);
      const std::string answers = std::string("\x1b_Gi=31;OK\x1b\\") +
                                  (appliesEdits ? "\x1b_Gi=32;OK\x1b\\" : "") + "\x1b[?62;c";
      pty.type(answers);
      auto presenter = take(pty, choice);
      Emulator emulator;
      KittyScreen kitty;
      kitty.appliesEdits = appliesEdits;
      emulator.onString = [&](const std::string& string, int, int) {
        // The query's own commands come before the first picture and are not the picture's.
        if (string.rfind("\x1b_Ga=T", 0) == 0 || !kitty.rgb.empty() || !kitty.pendingKeys.empty()) {
          kitty.command(string);
        }
      };
      emulator.feed(frameBytes(*presenter, pty));
      ScreenModel screen = graphScreen();
      presenter->present(screen);
      emulator.feed(frameBytes(*presenter, pty));
      ASSERT_EQ(kitty.replacements, 1);
      ASSERT_EQ(kitty.width, 640);
      expectShows(emulator, screen, true);
      EXPECT_FALSE(sameColour(kitty.at(400, 200), kPalette[12]));

      screen.pixel(400, 200) = 12;
      ++screen.version;
      presenter->present(screen);
      emulator.feed(frameBytes(*presenter, pty));
      EXPECT_TRUE(sameColour(kitty.at(400, 200), kPalette[12]));
      // Edits where they are applied, a replacement where they are not.
      EXPECT_EQ(kitty.edits, appliesEdits ? 1 : 0);
      EXPECT_EQ(kitty.replacements, appliesEdits ? 1 : 2);

      presenter.reset();
      const std::string restore = pty.readUntil("\x1b[?1049l");
      EXPECT_NE(restore.find("a=d"), std::string::npos);
    }
  }
}

// In a child process: take the terminal, draw, then die by the signal. The parent checks
// that the terminal got its modes and screen back and that the child died by that signal.
void expectRestoredOnSignal(int sig) {
  Pty pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  const pid_t child = fork();
  if (child == 0) {
    // The signal as a program started normally meets it (nohup, say, would have it ignored).
    ::signal(sig, SIG_DFL);
    std::string error;
    auto presenter =
        makeTerminalPresenter(pty.slave, pty.slave, GraphicsChoice::cells, error, kShortAnswerMs);
    if (!presenter) _exit(3);
    presenter->present(menuScreen());
    if (sig == SIGSEGV) {
      // A real fault: a store to a page that may not be written.
      void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      *static_cast<volatile int*>(page) = 1;
    }
    ::raise(sig);
    _exit(4);
  }
  ASSERT_GT(child, 0);
  const std::string bytes = pty.readUntil("\x1b[?1049l");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << sig << " status " << status;
  EXPECT_EQ(WTERMSIG(status), sig);
  EXPECT_NE(bytes.find("Menu entry"), std::string::npos);
  EXPECT_NE(bytes.find("\x1b[?25h\x1b[?1049l"), std::string::npos);
  termios after{};
  tcgetattr(pty.slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "signal " << sig;
  EXPECT_EQ(after.c_iflag, before.c_iflag) << "signal " << sig;
}

TEST(TerminalOutput, EndingSignalsRestoreTheTerminalAndStillEndTheProgram) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) expectRestoredOnSignal(sig);
}

TEST(TerminalOutput, CrashesRestoreTheTerminalAndStillDieByTheirSignal) {
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) expectRestoredOnSignal(sig);
}

}  // namespace
}  // namespace dq

namespace dq {
namespace {

TEST(TerminalOutput, SixelPictureStaysOffTheLastLineOfA25LineTerminal) {
  // An image whose pixels reach the terminal's last line makes xterm scroll the screen,
  // which would leave every label one row below its tick.
  for (const int rows : {25, 30}) {
    const CellSize cell{8, 17};
    Pty pty(rows, 80, cell.width, cell.height);
    auto presenter = take(pty, GraphicsChoice::sixel);
    frameBytes(*presenter, pty);
    presenter->present(graphScreen());
    const std::string bytes = frameBytes(*presenter, pty);
    const std::size_t start = bytes.find("\x1bP");
    ASSERT_NE(start, std::string::npos);
    // The raster attributes give the picture's height in pixels.
    const std::size_t raster = bytes.find("\"1;1;", start);
    ASSERT_NE(raster, std::string::npos);
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(bytes.c_str() + raster, "\"1;1;%d;%d", &width, &height), 2);
    EXPECT_EQ(width, 640) << rows;
    EXPECT_EQ(height, (rows == 25 ? 24 : 25) * cell.height) << rows;
  }
}

}  // namespace
}  // namespace dq

namespace dq {
namespace {

// A terminal that switches to its alternate screen restores the cursor each time it leaves
// it; one that ignores the switch (GNU screen, tmux with alternate-screen off) reports the
// cursor where the trial put it; terminfo without smcup (the Linux console) has none.
TEST(TerminalOutput, WhereTheAlternateScreenDoesNotWorkTheLastScreenStaysAndTheShellGoesOnBelow) {
  struct Case {
    const char* term;
    const char* cursorReports;
    bool stays;
  };
  const Case cases[] = {
      {"screen", "\x1b[7;1R\x1b[7;1R", false},
      {"screen", "\x1b[2;2R\x1b[3;3R", true},
      {"screen", "", false},  // no reports: taken to switch, as before the trial existed
      {"linux", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + (c.stays ? "stays" : "switches"));
    ::setenv("TERM", c.term, 1);
    Pty pty;
    pty.type(std::string(c.cursorReports) + "\x1b[?62;c");
    // Graphics chosen by asking: the query goes out in every case.
    auto presenter = take(pty, GraphicsChoice::automatic);
    const std::string start = frameBytes(*presenter, pty);
    ScreenModel screen = menuScreen();
    putText(screen, "10");
    lineEnd(screen);
    lineEnd(screen);
    putText(screen, "Program ended. ");
    lineEnd(screen);
    presenter->present(screen);
    frameBytes(*presenter, pty);
    EXPECT_EQ(presenter->lastScreenStays(), c.stays);
    presenter.reset();
    const std::string restore = pty.readUntil(c.stays ? "\x1b[?25h" : "\x1b[?1049l");
    if (std::string(c.term) == "linux") {
      EXPECT_EQ(start.find("\x1b[?1049"), std::string::npos);
    }
    if (c.stays) {
      // Below "Program ended. " on row 15: row 16.
      EXPECT_EQ(restore.find("\x1b[?1049l"), std::string::npos);
      EXPECT_EQ(restore.find("\x1b[15H\r\n"), 0u) << restore;
    } else {
      EXPECT_NE(restore.find("\x1b[?25h\x1b[?1049l"), std::string::npos) << restore;
    }
  }
  ::setenv("TERM", "screen", 1);
}

// The graph screen's colours are the palette's own where the terminal can show them; the
// text screens too where it has direct colour (every screen shares one black), else they
// keep the terminal's 16 colours.
TEST(TerminalOutput, GraphColoursAreExactWhereTheTerminalCanShowThem) {
  constexpr const char* kBasicClear = "\x1b[0;37;40m\x1b[2J";
  constexpr const char* kExactClear = "\x1b[0;38;2;170;170;170;48;2;0;0;0m\x1b[2J";
  struct Case {
    const char* term;
    const char* colorterm;
    const char* white;      // the label's colour 15
    const char* textClear;  // the text screen cleared to light grey on black
    const char* clear;      // the graph screen cleared in its own colours, or not at all
  };
  const Case cases[] = {
      {"screen", nullptr, "97", kBasicClear, nullptr},
      {"tmux-256color", nullptr, "38;5;231", kBasicClear, "\x1b[0;38;5;248;48;5;16m\x1b[2J"},
      {"screen", "truecolor", "38;2;255;255;255", kExactClear, nullptr},
      {"tmux-256color", "24bit", "38;2;255;255;255", kExactClear, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + (c.colorterm ? c.colorterm : "-"));
    ::setenv("TERM", c.term, 1);
    if (c.colorterm != nullptr) ::setenv("COLORTERM", c.colorterm, 1);
    const bool exactText = c.textClear == kExactClear;
    Pty pty;
    auto presenter = take(pty);
    frameBytes(*presenter, pty);
    presenter->present(menuScreen());
    const std::string text = frameBytes(*presenter, pty);
    EXPECT_NE(text.find(c.textClear), std::string::npos) << text;
    if (!exactText) {
      EXPECT_EQ(text.find("38;"), std::string::npos);
    }
    presenter->present(graphScreen());
    const std::string graph = frameBytes(*presenter, pty);
    if (c.clear != nullptr) {
      EXPECT_NE(graph.find(c.clear), std::string::npos) << graph;
    } else {
      EXPECT_EQ(graph.find("\x1b[2J"), std::string::npos) << graph;
    }
    EXPECT_NE(graph.find(std::string("\x1b[") + c.white + "mF"), std::string::npos) << graph;
    // Back to a text screen: in its own colours again.
    presenter->present(menuScreen());
    const std::string back = frameBytes(*presenter, pty);
    if (c.clear != nullptr) {
      EXPECT_NE(back.find(c.textClear), std::string::npos);
    }
    if (!exactText) {
      EXPECT_EQ(back.find("38;"), std::string::npos);
    }
    if (exactText) {
      EXPECT_EQ(back.find("\x1b[2J"), std::string::npos) << back;
    }
    ::unsetenv("COLORTERM");
  }
  ::setenv("TERM", "screen", 1);
}

// Where the terminal's erase leaves the default background (no bce in terminfo: GNU
// screen's), every cell the program counts as black is written with its colour; where it
// fills with the colour set (xterm's), the blanks are left to the erase.
TEST(TerminalOutput, WithoutBackgroundEraseEveryBlackCellIsWritten) {
  for (const char* term : {"screen", "xterm-256color"}) {
    SCOPED_TRACE(term);
    ::setenv("TERM", term, 1);
    const bool bce = std::string(term) != "screen";
    Pty pty;
    auto presenter = take(pty);
    Emulator emulator;
    emulator.backgroundErase = bce;
    emulator.feed(frameBytes(*presenter, pty));
    presenter->present(menuScreen());
    const std::string bytes = frameBytes(*presenter, pty);
    emulator.feed(bytes);
    expectShows(emulator, menuScreen());
    if (bce) {
      EXPECT_LT(bytes.size(), 1000u);
    }
  }
  ::setenv("TERM", "screen", 1);
}

// Under a kitty picture every cell keeps the terminal's default background, text cells
// too (Konsole hides such a picture beneath any cell whose background was set); the text
// takes its exact colour.
TEST(TerminalOutput, CellsUnderAKittyPictureKeepTheDefaultBackground) {
  ::setenv("COLORTERM", "truecolor", 1);
  Pty pty(25, 80, 8, 14);
  auto presenter = take(pty, GraphicsChoice::kitty);
  frameBytes(*presenter, pty);
  presenter->present(menuScreen());
  frameBytes(*presenter, pty);
  presenter->present(graphScreen());
  const std::string graph = frameBytes(*presenter, pty);
  EXPECT_NE(graph.find("\x1b_Ga=T"), std::string::npos);
  EXPECT_EQ(graph.find("48;"), std::string::npos) << graph;
  EXPECT_NE(graph.find("\x1b[0;38;2;170;170;170m\x1b[2J"), std::string::npos) << graph;
  EXPECT_NE(graph.find("38;2;255;255;255mF1 Help"), std::string::npos) << graph;
  // The text screen again: black set anew.
  presenter->present(menuScreen());
  const std::string text = frameBytes(*presenter, pty);
  EXPECT_NE(text.find("\x1b[0;38;2;170;170;170;48;2;0;0;0m\x1b[2J"), std::string::npos) << text;
  ::unsetenv("COLORTERM");
}

TEST(TerminalFrame, PaletteColoursInEachDepth) {
  // The 256-colour entries nearest to the 16 PC colours (from the cube and the grey ramp).
  const int nearest[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(nearest256(static_cast<std::uint8_t>(i)), nearest[i]) << i;
  EXPECT_EQ(sgrColour(6, false, ColourDepth::basic), "33");
  EXPECT_EQ(sgrColour(6, true, ColourDepth::basic), "43");
  EXPECT_EQ(sgrColour(6, false, ColourDepth::indexed256), "38;5;130");
  EXPECT_EQ(sgrColour(14, true, ColourDepth::direct), "48;2;255;255;85");
}

}  // namespace
}  // namespace dq
