/*
 * Applies console output to the screen model. putCharacter carries out a pending wrap, stores the
 * cell, paints it in graphics mode and steps the cursor; it shares nextRow with lineEnd, and
 * nextRow scrolls at the bottom. In graphics mode the grid and the framebuffer show the same text,
 * so scrolling and clearing must treat both alike. The internal helpers leave version alone, and
 * the public function that calls them raises it.
 */
#include "platform/screen_model.h"

#include <algorithm>

#include "platform/font8x14.h"

namespace dq {
namespace {

void paintCell(ScreenModel& screen, int row, int column) {
  const Cell& cell = screen.at(row, column);
  paintGlyph(screen.pixels.data(), row, column, cell.code, cell.colour);
}

void scrollUp(ScreenModel& screen) {
  // Copying forwards is correct for this overlap because the destination starts before the source.
  std::copy(screen.cells.begin() + kColumns, screen.cells.end(), screen.cells.begin());
  std::fill(screen.cells.end() - kColumns, screen.cells.end(), Cell{});
  if (screen.mode == ScreenMode::graphics) {
    // One text row is 640 * 14 = 8960 pixels, a byte each.
    const auto rowBytes = static_cast<std::ptrdiff_t>(kPixelWidth) * kCellHeight;
    std::copy(screen.pixels.begin() + rowBytes, screen.pixels.end(), screen.pixels.begin());
    std::fill(screen.pixels.end() - rowBytes, screen.pixels.end(), std::uint8_t{0});
  }
}

void nextRow(ScreenModel& screen) {
  screen.cursorColumn = 1;
  if (screen.cursorRow == kRows) {
    scrollUp(screen);
  } else {
    ++screen.cursorRow;
  }
}

}  // namespace

void putCharacter(ScreenModel& screen, std::uint8_t code) {
  // The wrap waits until another character comes, so filling column 80 of row 25 does not scroll
  // by itself.
  if (screen.cursorColumn > kColumns) nextRow(screen);
  Cell& cell = screen.at(screen.cursorRow, screen.cursorColumn);
  cell.code = code;
  cell.colour = screen.mode == ScreenMode::graphics ? screen.colour : kTextColour;
  if (screen.mode == ScreenMode::graphics) paintCell(screen, screen.cursorRow, screen.cursorColumn);
  ++screen.cursorColumn;
  ++screen.version;
}

void putText(ScreenModel& screen, std::string_view text) {
  for (char c : text) putCharacter(screen, static_cast<std::uint8_t>(c));
}

void lineEnd(ScreenModel& screen) {
  nextRow(screen);
  ++screen.version;
}

void clearScreen(ScreenModel& screen) {
  screen.cells.fill(Cell{});
  // In text mode the framebuffer is left alone; setTextMode has already zeroed it.
  if (screen.mode == ScreenMode::graphics) screen.pixels.fill(0);
  screen.cursorRow = 1;
  screen.cursorColumn = 1;
  ++screen.version;
}

void locateCursor(ScreenModel& screen, int row, int column) {
  screen.cursorRow = std::clamp(row, 1, kRows);
  screen.cursorColumn = std::clamp(column, 1, kColumns);
  ++screen.version;
}

void setTextMode(ScreenModel& screen) {
  // Returning early keeps the text, cursor and version. setGraphicsMode has no such check, so
  // calling it again blanks the screen.
  if (screen.mode == ScreenMode::text) return;
  screen.mode = ScreenMode::text;
  screen.colour = kTextColour;
  screen.cells.fill(Cell{});
  screen.pixels.fill(0);
  screen.cursorRow = 1;
  screen.cursorColumn = 1;
  ++screen.version;
}

void setGraphicsMode(ScreenModel& screen) {
  screen.mode = ScreenMode::graphics;
  screen.cells.fill(Cell{});
  screen.pixels.fill(0);
  screen.cursorRow = 1;
  screen.cursorColumn = 1;
  ++screen.version;
}

void paintGlyph(std::uint8_t* pixels, int row, int column, std::uint8_t code, std::uint8_t colour) {
  const Glyph8x14& glyph = kFont8x14[code];
  const std::uint8_t ink = colour & 15;
  // Row 2, column 3 starts at 1 * 14 * 640 + 2 * 8 = 8976. Nothing is range-checked, so both must
  // lie within the grid.
  std::uint8_t* line = pixels + static_cast<std::ptrdiff_t>((row - 1) * kCellHeight) * kPixelWidth +
                       (column - 1) * kCellWidth;
  for (int dy = 0; dy < kCellHeight; ++dy, line += kPixelWidth) {
    // Bit 7 is the leftmost pixel. Clear bits write 0, which erases whatever the cell showed
    // before.
    for (int dx = 0; dx < kCellWidth; ++dx) line[dx] = ((glyph[dy] >> (7 - dx)) & 1) ? ink : 0;
  }
}

std::string rowText(const ScreenModel& screen, int row) {
  std::string text;
  text.reserve(kColumns);
  for (int column = 1; column <= kColumns; ++column) {
    text.push_back(static_cast<char>(screen.at(row, column).code));
  }
  return text;
}

}  // namespace dq
