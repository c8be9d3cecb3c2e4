#pragma once
// A one-row notice that stays on the screen until the next key, or for a moment: what it
// covers (the row's characters and, in graphics mode, its pixels) is kept and put back
// when pollKey hands out the next key or the moment is over, so that nothing under it is
// lost.
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/screen_model.h"

namespace dq {

struct Console;

struct ScreenNotice {
  bool shown = false;
  int row = 0;
  double until = -1;  // the monotonic time it goes by itself; -1: only at the next key
  std::array<Cell, kColumns> cells{};                            // the row under the notice
  std::array<std::uint8_t, kPixelWidth * kCellHeight> pixels{};  // and its pixels
};

// Writes the text (cut at column 80) from column 1 of the row, in the colour on the
// graphics screen, replacing a notice already shown. The cursor and the colour of later
// text stay as they were. The row should hold nothing that changes while it is shown.
// With seconds of 0 or more it also goes by itself after that time (the console's waits
// wake for it).
void showNotice(Console& console, int row, std::string_view text, std::uint8_t colour,
                double seconds = -1);
// Takes a notice away whose time is over.
void expireNotice(Console& console);
// The milliseconds until a notice goes by itself, or -1 when none will.
int msUntilNoticeGoes(const Console& console);
// Puts back what the notice covers; nothing when none is shown.
void dismissNotice(Console& console);
// Forgets the notice without putting anything back, for a screen that is cleared anyway.
void dropNotice(Console& console);

}  // namespace dq
