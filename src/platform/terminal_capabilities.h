#pragma once
// What the terminal can show, asked of the terminal itself (never guessed from $TERM): the
// kitty graphics query, the cell size in pixels (CSI 16 t), and the device attributes (DA1),
// sent last because every terminal answers it: its reply ends the wait, and a "4" among its
// attributes means sixel graphics.
#include <optional>
#include <string>
#include <string_view>

#include "platform/picture_scaling.h"

namespace dq {

inline constexpr int kCapabilityTimeoutMs = 200;

struct TerminalCapabilities {
  bool kittyGraphics = false;
  bool sixel = false;
  bool deviceAttributesSeen = false;  // the DA1 reply arrived: nothing more will come
  std::optional<CellSize> cellSize;   // from the CSI 16 t reply
};

// The query bytes: kitty graphics (when asked for), cell size, device attributes.
std::string capabilityQuery(bool askKitty);

// Reads the replies in bytes received so far (other bytes, typed keys say, are skipped).
TerminalCapabilities parseCapabilityReplies(std::string_view bytes);

// Sends the query on outFd and reads replies from inFd (in raw mode) until the DA1 reply
// or timeoutMs. Every byte read is appended to input, for the key decoder: it drops the
// replies and keeps keys typed meanwhile.
TerminalCapabilities queryCapabilities(int inFd, int outFd, bool askKitty, int timeoutMs,
                                       std::string& input);

// The cell size from the window size in pixels (TIOCGWINSZ), when the terminal reports one.
std::optional<CellSize> cellSizeFromWindow(int fd);

}  // namespace dq
