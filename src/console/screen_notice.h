#pragma once
// A one-row notice that stays on the screen until the next key: what it covers (the row's
// characters and, in graphics mode, its pixels) is kept and put back when pollKey hands
// out the next key, so that nothing under it is lost. A notice for a moment lies over it
// (F12's): it goes by itself after its time, or with the next key, and puts back what it
// covered, the other notice included.
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/screen_model.h"

namespace dq {

struct Console;

struct ScreenNotice {
  bool shown = false;
  int row = 0;
  double until = 0;  // a notice for a moment: the monotonic time it goes by itself
  std::array<Cell, kColumns> cells{};                            // the row under the notice
  std::array<std::uint8_t, kPixelWidth * kCellHeight> pixels{};  // and its pixels
};

// Writes the text (cut at column 80) from column 1 of the row, in the colour on the
// graphics screen, replacing a notice already shown. The cursor and the colour of later
// text stay as they were. The row should hold nothing that changes while it is shown.
void showNotice(Console& console, int row, std::string_view text, std::uint8_t colour);
// The same for a moment of seconds, over whatever the row shows (the console's waits wake
// when it is over), replacing an earlier notice for a moment.
void showMomentNotice(Console& console, int row, std::string_view text, std::uint8_t colour,
                      double seconds);
// Puts back what the notice for a moment covers; nothing when none is shown.
void dismissMomentNotice(Console& console);
// Takes the notice for a moment away once its time is over.
void expireNotice(Console& console);
// The milliseconds until the notice for a moment goes, or -1 when none is shown.
int msUntilNoticeGoes(const Console& console);
// Puts back what the notices cover (the one for a moment first); nothing when none is shown.
void dismissNotice(Console& console);
// Forgets the notice without putting anything back, for a screen that is cleared anyway.
void dropNotice(Console& console);

}  // namespace dq
