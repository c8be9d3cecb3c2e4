#pragma once
// What the terminal can show, asked of the terminal itself (never guessed from $TERM): the
// kitty graphics query and a trial frame edit, whether its alternate screen really switches,
// the cell size in pixels (CSI 16 t), and the device attributes (DA1), sent last because
// every terminal answers it: its reply ends the wait, and a "4" among its attributes means
// sixel graphics.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pictures/picture_scaling.h"

namespace dq {

// How long the start-up waits for the answers. Every terminal answers the device
// attributes, which end the wait, so the bound matters only for one that answers nothing;
// it leaves a terminal on a cold start (kitty's first answer: up to about 220 ms) ample time.
inline constexpr int kCapabilityTimeoutMs = 2000;

// What the query asks besides the cell size and the device attributes.
struct CapabilityQuestions {
  // The kitty graphics query, and a frame edit (a=f) on a 1x1 image of its own: some
  // terminals (Konsole) show kitty images but ignore edits, and only an edit answered OK
  // shows that they are applied.
  bool kitty = false;
  // The terminal's alternate-screen switch (smcup, rmcup): tried twice from the alternate
  // screen with the cursor put elsewhere each time, each followed by a cursor report. A
  // terminal that switches restores the same cursor both times; one that ignores the
  // switch (GNU screen, tmux with alternate-screen off) reports where it was put. Empty:
  // not tried. The query ends on the alternate screen.
  std::string enterAlternate;
  std::string leaveAlternate;
  // The terminal's own word on its colours (XTGETTCAP of "RGB" and "colors", and whether it
  // keeps a direct colour set), for one whose terminfo entry names fewer than it has
  // (xterm under TERM=xterm: 8, mlterm's own entry: 8).
  bool colours = false;
};

struct TerminalCapabilities {
  bool kittyGraphics = false;
  bool kittyFrameEdits = false;  // the trial edit was answered OK
  bool sixel = false;
  bool deviceAttributesSeen = false;  // the DA1 reply arrived: nothing more will come
  std::optional<CellSize> cellSize;   // from the CSI 16 t reply
  // XTGETTCAP answered "RGB" or "colors" of 2^24 or more, or the terminal kept a direct
  // colour that the query set (DECRQSS)
  bool directColour = false;
  int colourCount = 0;                             // XTGETTCAP's "colors"; 0 when not answered
  std::vector<std::pair<int, int>> cursorReports;  // row and column of each CSI 6 n reply
};

// Whether the program runs inside tmux or GNU screen ($TERM begins with "screen" or "tmux",
// or $TMUX or $STY is set; null for an unset variable). Neither passes kitty pictures on,
// and tmux shows the text of an APC string it does not know as the pane's title: there the
// automatic choice does not ask for kitty graphics.
bool insideMultiplexer(const char* term, const char* tmux, const char* sty);

// The query bytes: kitty graphics (when asked for), cell size, device attributes.
std::string capabilityQuery(bool askKitty);
std::string capabilityQuery(const CapabilityQuestions& questions);

// Reads the replies in bytes received so far. Other bytes (keys typed meanwhile) are
// skipped, and appended to rest when it is given.
TerminalCapabilities parseCapabilityReplies(std::string_view bytes, std::string* rest = nullptr);

// Whether the alternate screen switched, from the cursor reports of the trial: unknown
// when the terminal did not report the cursor both times.
std::optional<bool> alternateScreenSwitches(const TerminalCapabilities& caps);

// Sends the query on outFd and reads replies from inFd (in raw mode) until the DA1 reply
// or timeoutMs. The bytes read other than the replies (keys typed meanwhile) are appended
// to input, for the key decoder.
TerminalCapabilities queryCapabilities(int inFd, int outFd, const CapabilityQuestions& questions,
                                       int timeoutMs, std::string& input);
TerminalCapabilities queryCapabilities(int inFd, int outFd, bool askKitty, int timeoutMs,
                                       std::string& input);

// The cell size from the window size in pixels (TIOCGWINSZ), when the terminal reports one.
std::optional<CellSize> cellSizeFromWindow(int fd);

}  // namespace dq
