#include "console/screen_notice.h"

#include <algorithm>
#include <cmath>

#include "console/console.h"

namespace dq {
namespace {

std::uint8_t* rowPixels(ScreenModel& screen, int row) {
  return screen.pixels.data() + static_cast<std::ptrdiff_t>((row - 1) * kCellHeight) * kPixelWidth;
}

}  // namespace

void showNotice(Console& console, int row, std::string_view text, std::uint8_t colour,
                double seconds) {
  dismissNotice(console);
  ScreenModel& screen = console.screen;
  ScreenNotice& notice = console.notice;
  notice.row = std::clamp(row, 1, kRows);
  notice.until = seconds < 0 ? -1 : console.clock->monotonicSeconds() + seconds;
  std::copy_n(&screen.at(notice.row, 1), kColumns, notice.cells.begin());
  std::copy_n(rowPixels(screen, notice.row), notice.pixels.size(), notice.pixels.begin());
  notice.shown = true;

  const int cursorRow = screen.cursorRow;
  const int cursorColumn = screen.cursorColumn;
  const std::uint8_t textColour = screen.colour;
  screen.colour = colour;
  locateCursor(screen, notice.row, 1);
  putText(screen, text.substr(0, kColumns));
  screen.colour = textColour;
  screen.cursorRow = cursorRow;
  screen.cursorColumn = cursorColumn;
}

void dismissNotice(Console& console) {
  ScreenNotice& notice = console.notice;
  if (!notice.shown) return;
  ScreenModel& screen = console.screen;
  std::copy(notice.cells.begin(), notice.cells.end(), &screen.at(notice.row, 1));
  std::copy(notice.pixels.begin(), notice.pixels.end(), rowPixels(screen, notice.row));
  notice.shown = false;
  ++screen.version;
}

void expireNotice(Console& console) {
  const ScreenNotice& notice = console.notice;
  if (notice.shown && notice.until >= 0 && console.clock->monotonicSeconds() >= notice.until) {
    dismissNotice(console);
  }
}

int msUntilNoticeGoes(const Console& console) {
  const ScreenNotice& notice = console.notice;
  if (!notice.shown || notice.until < 0) return -1;
  const double left = notice.until - console.clock->monotonicSeconds();
  return left <= 0 ? 0 : static_cast<int>(std::ceil(left * 1000.0));
}

void dropNotice(Console& console) {
  console.notice.shown = false;
}

}  // namespace dq
