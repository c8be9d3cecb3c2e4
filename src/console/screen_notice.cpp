/*
 * Writes a line of text over one screen row and later puts back the cells and pixels that stood
 * there. Two notices can be up at once, each with its own saved row, the momentary one laid over
 * the other. As a saved row may hold the other notice's text, they must be lifted in reverse
 * order.
 */
#include "console/screen_notice.h"

#include <algorithm>
#include <cmath>

#include "console/console.h"

namespace dq {
namespace {

std::uint8_t* rowPixels(ScreenModel& screen, int row) {
  return screen.pixels.data() + static_cast<std::ptrdiff_t>((row - 1) * kCellHeight) * kPixelWidth;
}

// Keeps what the row holds in the notice and writes the text over it.
void cover(ScreenModel& screen, ScreenNotice& notice, int row, std::string_view text,
           std::uint8_t colour) {
  // An out-of-range row goes to the nearest edge: 0 becomes 1.
  notice.row = std::clamp(row, 1, kRows);
  std::copy_n(&screen.at(notice.row, 1), kColumns, notice.cells.begin());
  std::copy_n(rowPixels(screen, notice.row), notice.pixels.size(), notice.pixels.begin());
  notice.shown = true;

  // Cursor and colour are put back afterwards, so text being printed or typed carries on where it
  // was.
  const int cursorRow = screen.cursorRow;
  const int cursorColumn = screen.cursorColumn;
  const std::uint8_t textColour = screen.colour;
  screen.colour = colour;
  locateCursor(screen, notice.row, 1);
  // Longer text is cut, since only this one row was saved.
  putText(screen, text.substr(0, kColumns));
  screen.colour = textColour;
  screen.cursorRow = cursorRow;
  screen.cursorColumn = cursorColumn;
}

// Puts back what the notice covers.
void uncover(ScreenModel& screen, ScreenNotice& notice) {
  if (!notice.shown) return;
  std::copy(notice.cells.begin(), notice.cells.end(), &screen.at(notice.row, 1));
  std::copy(notice.pixels.begin(), notice.pixels.end(), rowPixels(screen, notice.row));
  notice.shown = false;
  // The direct copies leave the version alone, so it is raised here to mark the change.
  ++screen.version;
}

}  // namespace

void showNotice(Console& console, int row, std::string_view text, std::uint8_t colour) {
  dismissNotice(console);
  cover(console.screen, console.notice, row, text, colour);
}

void showMomentNotice(Console& console, int row, std::string_view text, std::uint8_t colour,
                      double seconds) {
  // Otherwise the new notice could save the old one's text as the row's content.
  uncover(console.screen, console.momentNotice);
  cover(console.screen, console.momentNotice, row, text, colour);
  console.momentNotice.until = console.clock->monotonicSeconds() + seconds;
}

void dismissMomentNotice(Console& console) {
  uncover(console.screen, console.momentNotice);
}

void dismissNotice(Console& console) {
  // The moment's notice lies over the other: it goes first.
  uncover(console.screen, console.momentNotice);
  uncover(console.screen, console.notice);
}

void expireNotice(Console& console) {
  const ScreenNotice& moment = console.momentNotice;
  if (moment.shown && console.clock->monotonicSeconds() >= moment.until) {
    dismissMomentNotice(console);
  }
}

int msUntilNoticeGoes(const Console& console) {
  const ScreenNotice& moment = console.momentNotice;
  if (!moment.shown) return -1;
  const double left = moment.until - console.clock->monotonicSeconds();
  // Rounded up: 0.0004 s left gives 1, not 0, so a wait of this length does not end early.
  return left <= 0 ? 0 : static_cast<int>(std::ceil(left * 1000.0));
}

// Forgets both notices without restoring their rows, so a later dismissal cannot write old content
// over the present screen.
void dropNotice(Console& console) {
  console.momentNotice.shown = false;
  console.notice.shown = false;
}

}  // namespace dq
