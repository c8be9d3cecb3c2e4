#include "platform/terminal/terminal_presenter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/child_program.h"
#include "platform/pictures/terminal_pictures.h"
#include "platform/signals/terminal_signals.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/size_notice.h"
#include "platform/terminal/terminal_capabilities.h"
#include "platform/terminal/terminal_frame.h"
#include "platform/terminal/terminal_terminfo.h"

namespace dq {
namespace {

// The alternate screen where terminfo does not say (no entry for $TERM).
constexpr std::string_view kEnterAlternate = "\x1b[?1049h";
constexpr std::string_view kLeaveAlternate = "\x1b[?1049l";
constexpr std::string_view kHideCursor = "\x1b[?25l";
// Cancel any sequence cut short (a signal may arrive in the middle of a frame) and end a
// string sequence (a sixel picture, say); then, after the picture's own restore bytes, reset
// colours and show the cursor; then back to the main screen.
constexpr std::string_view kRestoreStart = "\x18\x1b\\";
constexpr std::string_view kRestoreModes = "\x1b[0m\x1b[?25h";

double nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

termios rawModes(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// The colours of the graphics screen: direct colour where terminfo or $COLORTERM says so,
// else the 256-colour table where the terminal has one, else the basic colours.
ColourDepth graphicsColourDepth(const TerminfoScreen& terminfo) {
  const char* colorterm = std::getenv("COLORTERM");
  const std::string_view announced = colorterm != nullptr ? colorterm : "";
  if (terminfo.directColour || announced == "truecolor" || announced == "24bit") {
    return ColourDepth::direct;
  }
  if (terminfo.colours >= 256) return ColourDepth::indexed256;
  return ColourDepth::basic;
}

}  // namespace

struct TerminalPresenter::State {
  int in = -1;
  int out = -1;
  GraphicsChoice graphics = GraphicsChoice::automatic;
  int answerMs = kCapabilityTimeoutMs;  // the bound of the wait for the terminal's answers
  TerminalSignals signals;
  termios saved{};
  termios raw{};
  bool ours = false;  // the terminal is in our modes on the alternate screen
  // The alternate screen's switch, and whether the terminal follows it. Without one (the
  // Linux console has none; GNU screen and tmux can ignore it) the program's screen stays
  // after the end, below it the shell goes on.
  std::string enterAlternate;
  std::string leaveAlternate;
  bool alternate = true;
  bool kittyEdits = false;
  KeyDecoder decoder;
  double escapeDeadline = 0;
  TerminalScreen shown;
  std::unique_ptr<ScreenModel> latest = std::make_unique<ScreenModel>();
  bool haveLatest = false;
  int rows = kRows;
  int columns = kColumns;
  bool tooSmall = false;
  int noticeRows = 0;
  ColourDepth colours = ColourDepth::basic;  // of the graphics screen
  bool backgroundErase = true;               // terminfo's bce
  bool inputClosed = false;
  PictureKind pictureKind = PictureKind::cells;
  CellSize cell;
  std::unique_ptr<TerminalPicture> picture;
  std::string restoreBytes;        // given back on every way out
  std::string signalRestoreBytes;  // the same, and below the screen where it stays
  std::string earlyInput;          // bytes read while the terminal was asked what it can show
  OutputStats stats;

  ~State() {
    if (ours) give();
  }

  // Writes all bytes, in one write() unless the terminal takes them in parts.
  void writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(out, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // the terminal is gone: nothing to show it on
      ++stats.writes;
      stats.bytes += static_cast<std::uint64_t>(n);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  std::string enterBytes() const {
    return (alternate ? enterAlternate : std::string()) + std::string(kHideCursor);
  }

  void setRestoreBytes() {
    restoreBytes = std::string(kRestoreStart) + pictureRestoreBytes(pictureKind) +
                   std::string(kRestoreModes) + (alternate ? leaveAlternate : std::string());
    // A signal comes at any moment: the shell then goes on below the 25 rows.
    signalRestoreBytes =
        restoreBytes + (alternate ? "" : "\x1b[" + std::to_string(kRows) + "H\r\n");
  }

  void take() {
    ::tcsetattr(in, TCSANOW, &raw);
    writeAll(enterBytes());
    shown = TerminalScreen{};
    shown.terminalColumns = columns;
    shown.terminalRows = rows;
    shown.graphicsColours = colours;
    shown.backgroundErase = backgroundErase;
    if (picture) picture->forget();
    ours = true;
    signals.arm(in, saved, raw, signalRestoreBytes, enterBytes());
  }

  // The row below the last one holding something, where the shell goes on when the
  // program's screen stays.
  int rowBelowContent() const {
    if (tooSmall) return noticeRows + 1;
    int last = 0;
    if (shown.valid) {
      for (int i = 0; i < kCellCount; ++i) {
        const std::uint8_t background = shown.cells[i].background;
        if (shown.cells[i].glyph != U' ' || (background != 0 && background != kDefaultBackground)) {
          last = i / kColumns + 1;
        }
      }
    }
    return last + 1;
  }

  void give() {
    signals.disarm();
    if (!alternate) {
      // Onto the row below the screen's last line (scrolling when that was the bottom one).
      const int below = rowBelowContent();
      writeAll("\x1b[" + std::to_string(std::max(1, below - 1)) + "H" + (below > 1 ? "\r\n" : ""));
    }
    writeAll(restoreBytes);
    ::tcsetattr(in, TCSADRAIN, &saved);
    ours = false;
    if (picture) picture->forget();
  }

  void readSize() {
    winsize ws{};
    if (::ioctl(out, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      rows = ws.ws_row;
      columns = ws.ws_col;
    } else {
      rows = kRows;
      columns = kColumns;
    }
    tooSmall = rows < kRows || columns < kColumns;
    if (pictureKind != PictureKind::cells) {
      // A changed font size changes the cell size the image pictures are scaled to.
      if (auto size = cellSizeFromWindow(out); size && *size != cell) {
        cell = *size;
        picture = makeTerminalPicture(pictureKind, cell, kittyEdits);
      }
    }
  }

  // Asks the terminal what it can show and whether it follows the alternate screen (in
  // raw mode, on the alternate screen, before drawing), and chooses the picture.
  void askTerminal() {
    pictureKind = PictureKind::cells;
    const bool images = graphics != GraphicsChoice::cells;
    CapabilityQuestions questions;
    // Asked for, kitty pictures are tried anywhere; chosen automatically, not in tmux or
    // GNU screen, where the query would only show as the pane's title.
    questions.kitty =
        graphics == GraphicsChoice::kitty ||
        (graphics == GraphicsChoice::automatic &&
         !insideMultiplexer(std::getenv("TERM"), std::getenv("TMUX"), std::getenv("STY")));
    if (alternate) {
      questions.enterAlternate = enterAlternate;
      questions.leaveAlternate = leaveAlternate;
    }
    questions.colours = colours != ColourDepth::direct;
    TerminalCapabilities caps;
    if (images || alternate) {
      caps = queryCapabilities(in, out, questions, answerMs, earlyInput);
      // A terminal that did not report its cursor is taken to follow the switch.
      if (alternate && !alternateScreenSwitches(caps).value_or(true)) {
        alternate = false;
        writeAll(leaveAlternate);  // for terminals that follow it in part
        shown.valid = false;
      }
    }
    if (images) {
      const std::optional<CellSize> windowCell = cellSizeFromWindow(out);
      if (graphics == GraphicsChoice::automatic) {
        pictureKind = caps.kittyGraphics ? PictureKind::kitty
                      : caps.sixel       ? PictureKind::sixel
                                         : PictureKind::cells;
      } else {
        pictureKind = graphics == GraphicsChoice::sixel ? PictureKind::sixel : PictureKind::kitty;
      }
      cell = windowCell ? *windowCell : caps.cellSize.value_or(CellSize{});
    }
    // The terminal's own word on its colours, where terminfo and $COLORTERM said less.
    if (caps.directColour) {
      colours = ColourDepth::direct;
    } else if (caps.colourCount >= 256 && colours == ColourDepth::basic) {
      colours = ColourDepth::indexed256;
    }
    shown.graphicsColours = colours;
    // Frame edits only where the terminal showed that it applies them.
    kittyEdits = caps.kittyFrameEdits;
    picture = makeTerminalPicture(pictureKind, cell, kittyEdits);
    setRestoreBytes();
  }

  void drawNotice() {
    const std::vector<std::string> lines = sizeNoticeLines(columns, rows);
    // In the text screens' colours: the exact ones where the terminal has direct colour.
    std::string bytes = "\x1b[0m";
    if (colours == ColourDepth::direct) {
      bytes += "\x1b[" + sgrColour(kTextColour, false, colours) + ";" +
               sgrColour(0, true, colours) + "m";
    }
    bytes += "\x1b[2J";
    for (std::size_t i = 0; i < lines.size(); ++i) {
      bytes += "\x1b[" + std::to_string(i + 1) + "H" + lines[i];
    }
    writeAll(bytes);
    noticeRows = static_cast<int>(lines.size());
    shown.valid = false;  // everything is drawn again once the terminal is large enough
  }

  void draw() {
    if (!ours || !haveLatest) return;
    if (tooSmall) return;
    std::string frame;
    shown.terminalColumns = columns;
    shown.terminalRows = rows;
    appendFrame(*latest, picture.get(), shown, frame);
    if (frame.empty()) return;
    ++stats.frames;
    writeAll(frame);
  }

  void redrawAll() {
    shown.valid = false;
    if (tooSmall) {
      drawNotice();
    } else {
      draw();
    }
  }

  // Handles what the signal handlers reported through the wake pipe.
  void handleWake() {
    char buffer[64];
    bool resized = false;
    bool continued = false;
    for (;;) {
      const ssize_t n = ::read(signals.wakeFd(), buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] == kWakeResize) resized = true;
        if (buffer[i] == kWakeContinued) continued = true;
      }
    }
    if (!ours) return;
    if (continued) {
      // Whoever had the terminal meanwhile may have changed its modes and screen.
      ::tcsetattr(in, TCSANOW, &raw);
      writeAll(enterBytes());
      shown = TerminalScreen{};
      if (picture) picture->forget();
    }
    if (resized || continued) {
      readSize();
      redrawAll();
    }
  }

  void deliver(std::vector<KeyEvent> events, Keyboard& keyboard) {
    if (tooSmall) {
      // The operator cannot see what a key would do: it is refused, with a beep.
      if (!events.empty() && ours) writeAll("\a");
      return;
    }
    for (KeyEvent& e : events) {
      if (isSuspendKey(e)) {
        // Raw mode takes the terminal's signals away, so the suspend character (Ctrl+Z)
        // arrives as a key: it stops the program's job as the terminal would have, and
        // the stop's handler gives the terminal back until the shell continues the job.
        ::kill(0, SIGTSTP);
        continue;
      }
      if (e.kind == KeyEventKind::screenshot) {
        pictureTaken = true;
        if (onScreenshot && *onScreenshot) (*onScreenshot)();
      } else {
        keyboard.keys.push_back(std::move(e.text));
      }
    }
  }

  // The terminal's suspend character, where the terminal had one with its signals on.
  bool isSuspendKey(const KeyEvent& e) const {
    const cc_t suspend = saved.c_cc[VSUSP];
    return e.kind != KeyEventKind::screenshot && (saved.c_lflag & ISIG) != 0 &&
           suspend != _POSIX_VDISABLE && e.text.size() == 1 &&
           static_cast<cc_t>(e.text[0]) == suspend;
  }

  std::function<void()>* onScreenshot = nullptr;
  bool pictureTaken = false;  // F12 during the present wait: it ends, for the notice
};

TerminalPresenter::TerminalPresenter(std::unique_ptr<State> state) : state_(std::move(state)) {
  state_->onScreenshot = &onScreenshot;
}

TerminalPresenter::~TerminalPresenter() = default;

const TerminalPresenter::OutputStats& TerminalPresenter::outputStats() const {
  return state_->stats;
}

void TerminalPresenter::present(const ScreenModel& screen) {
  State& s = *state_;
  // Kept for redrawing after a resize, a shell or a stop, when the program draws nothing.
  // The framebuffer (224 KB) is copied only while it is shown: a text screen that gains
  // one dot at a time during a wait must cost next to nothing.
  if (screen.mode == ScreenMode::graphics) {
    *s.latest = screen;
  } else {
    ScreenModel& latest = *s.latest;
    latest.mode = screen.mode;
    latest.cells = screen.cells;
    latest.cursorRow = screen.cursorRow;
    latest.cursorColumn = screen.cursorColumn;
    latest.lineEditing = screen.lineEditing;
    latest.colour = screen.colour;
    latest.version = screen.version;
  }
  const bool first = !s.haveLatest;
  s.haveLatest = true;
  if (first && s.tooSmall) {
    s.drawNotice();
    return;
  }
  s.draw();
}

bool TerminalPresenter::lastScreenStays() const {
  const State& s = *state_;
  return !s.alternate && !s.tooSmall && s.shown.valid;
}

void TerminalPresenter::beep() {
  if (state_->ours) state_->writeAll("\a");
}

void TerminalPresenter::waitForInput(Keyboard& keyboard, int timeoutMs) {
  State& s = *state_;
  const std::size_t keysBefore = keyboard.keys.size();
  if (!s.earlyInput.empty()) {
    s.deliver(s.decoder.feed(s.earlyInput), keyboard);
    s.earlyInput.clear();
    if (s.decoder.pending()) s.escapeDeadline = nowMs() + kEscapeTimeoutMs;
  }
  const double deadline = timeoutMs < 0 ? -1.0 : nowMs() + timeoutMs;
  s.pictureTaken = false;
  for (bool first = true;; first = false) {
    const double now = nowMs();
    if (s.decoder.pending() && now >= s.escapeDeadline) s.deliver(s.decoder.flush(), keyboard);
    if (keyboard.keys.size() != keysBefore || keyboard.closeRequested || s.pictureTaken) return;
    if (s.inputClosed) {
      keyboard.closeRequested = true;
      return;
    }
    // A zero timeout looks once at what is waiting, except that an Esc already typed is
    // first told apart from the start of a key sequence (at most the escape timeout): a key
    // typed ahead is then complete when it is looked at, and a wait that discards keys
    // typed ahead discards it too. Other timeouts sleep until input or the time.
    const bool settling = timeoutMs == 0 && s.decoder.pending();
    if (!first && !settling && (timeoutMs == 0 || (deadline >= 0 && now >= deadline))) return;
    double waitMs = timeoutMs == 0 ? 0.0 : (deadline < 0 ? -1.0 : deadline - now);
    if (s.decoder.pending()) {
      const double escapeWait = std::max(0.0, s.escapeDeadline - now);
      waitMs = (waitMs < 0 || settling) ? escapeWait : std::min(waitMs, escapeWait);
    }
    const int pollMs = waitMs < 0 ? -1 : static_cast<int>(std::ceil(std::max(0.0, waitMs)));
    pollfd fds[2] = {{s.in, POLLIN, 0}, {s.signals.wakeFd(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, pollMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents & POLLIN) s.handleWake();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      const ssize_t n = ::read(s.in, buffer, sizeof buffer);
      if (n > 0) {
        s.deliver(s.decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n))), keyboard);
        if (s.decoder.pending()) s.escapeDeadline = nowMs() + kEscapeTimeoutMs;
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // End of input or the terminal hung up: the operator can type no more.
        s.inputClosed = true;
      }
    }
  }
}

ShellOutcome TerminalPresenter::runShell(const std::string& program, const std::string& message) {
  State& s = *state_;
  ShellOutcome outcome;
  // Where the program's screen stays in view (no working alternate screen), the message
  // is on it already, and the shell goes on below it.
  const bool shown = lastScreenStays();
  if (s.ours) s.give();
  if (!shown) s.writeAll(message + "\r\n");

  // While the shell runs, Ctrl+C and Ctrl+\ at the terminal are the shell's, not ours.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction oldInt {
  }, oldQuit{};
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);
  const StartedProgram shell = startProgram({program});
  if (shell.pid < 0) {
    outcome.startErrno = shell.error;
  } else {
    outcome.started = true;
    waitForProgram(shell.pid);
  }
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);

  // A shell that died without giving the terminal back to our process group would leave
  // us unable to set its modes.
  const pid_t foreground = ::tcgetpgrp(s.in);
  if (foreground > 0 && foreground != ::getpgrp()) {
    struct sigaction ignore {
    }, oldTtou{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGTTOU, &ignore, &oldTtou);
    ::tcsetpgrp(s.in, ::getpgrp());
    ::sigaction(SIGTTOU, &oldTtou, nullptr);
  }
  s.decoder.reset();
  s.readSize();
  s.take();
  s.redrawAll();
  return outcome;
}

std::unique_ptr<TerminalPresenter> makeTerminalPresenter(int inFd, int outFd,
                                                         GraphicsChoice graphics,
                                                         std::string& errorText, int answerMs) {
  auto state = std::make_unique<TerminalPresenter::State>();
  state->answerMs = answerMs;
  state->in = inFd;
  state->out = outFd;
  state->graphics = graphics;
  if (::tcgetattr(inFd, &state->saved) != 0 || !::isatty(outFd)) {
    errorText = "the terminal presenter needs a terminal on standard input and output";
    return nullptr;
  }
  if (!state->signals.ok()) {
    errorText = "the terminal is already in use by another presenter";
    return nullptr;
  }
  state->raw = rawModes(state->saved);
  for (auto& [bytes, event] : terminfoKeySequences(outFd)) {
    state->decoder.addSequence(std::move(bytes), std::move(event));
  }
  const TerminfoScreen terminfo = terminfoScreen(outFd);
  if (terminfo.found) {
    state->enterAlternate = terminfo.enterAlternate;
    state->leaveAlternate = terminfo.leaveAlternate;
  } else {
    state->enterAlternate = kEnterAlternate;
    state->leaveAlternate = kLeaveAlternate;
  }
  state->alternate = !state->enterAlternate.empty();
  state->colours = graphicsColourDepth(terminfo);
  state->backgroundErase = !terminfo.found || terminfo.backgroundErase;
  state->setRestoreBytes();
  state->readSize();
  state->take();
  state->askTerminal();
  // The picture's restore bytes, and where the program's screen stays, are known now.
  state->signals.arm(state->in, state->saved, state->raw, state->signalRestoreBytes,
                     state->enterBytes());
  return std::unique_ptr<TerminalPresenter>(new TerminalPresenter(std::move(state)));
}

}  // namespace dq
