#include "platform/terminal/terminal_frame.h"

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"
#include "platform/palette.h"
#include "platform/text/utf8.h"

namespace dq {
namespace {

// The PC's colour order (blue = 1, red = 4) against the terminal's (red = 1, blue = 4).
constexpr std::array<int, 8> kAnsiOf{0, 4, 2, 6, 1, 5, 3, 7};

// Cells whose glyph is blank: their foreground does not show, so it is not compared.
bool blankGlyph(char32_t glyph) {
  return glyph == U' ' || glyph == U'\u00A0';
}

TerminalCell canonical(TerminalCell cell) {
  if (blankGlyph(cell.glyph)) {
    cell.glyph = U' ';
    cell.foreground = kTextColour;
  }
  return cell;
}

void appendNumber(int n, std::string& out) {
  out += std::to_string(n);
}

}  // namespace

void moveTerminalCursor(int row, int column, TerminalScreen& shown, std::string& out) {
  if (shown.cursorRow == row && shown.cursorColumn == column) return;
  out += "\x1b[";
  appendNumber(row, out);
  if (column != 1) {
    out += ';';
    appendNumber(column, out);
  }
  out += 'H';
  shown.cursorRow = row;
  shown.cursorColumn = column;
}

namespace {

ColourDepth depthOf(const TerminalScreen& shown) {
  return shown.exactColours ? shown.graphicsColours : ColourDepth::basic;
}

void setColours(const TerminalCell& cell, TerminalScreen& shown, std::string& out) {
  const bool fg = !blankGlyph(cell.glyph) && shown.foreground != cell.foreground;
  const bool bg = shown.background != cell.background;
  if (!fg && !bg) return;
  const ColourDepth depth = depthOf(shown);
  out += "\x1b[";
  if (fg) out += sgrColour(cell.foreground, false, depth);
  if (fg && bg) out += ';';
  if (bg) out += sgrColour(cell.background, true, depth);
  out += 'm';
  if (fg) shown.foreground = cell.foreground;
  if (bg) shown.background = cell.background;
}

// Writes one cell at the terminal's cursor, which must be at (row, column).
void writeCell(int row, int column, const TerminalCell& cell, TerminalScreen& shown,
               std::string& out) {
  setColours(cell, shown, out);
  appendUtf8(out, cell.glyph);
  shown.cells[(row - 1) * kColumns + (column - 1)] = cell;
  if (column < kColumns || shown.terminalColumns > kColumns) {
    shown.cursorColumn = column + 1;
  } else {
    // In the last column the terminal waits to wrap: where the cursor is depends on it.
    shown.cursorRow = 0;
    shown.cursorColumn = 0;
  }
}

// True when rewriting the unchanged cells between the cursor and the next changed cell
// is cheaper than a cursor move: a short gap whose cells need no colour change.
bool gapCheaperThanMove(int row, int column, const TerminalScreen& shown) {
  if (shown.cursorRow != row || shown.cursorColumn >= column) return false;
  if (column - shown.cursorColumn > 4) return false;
  for (int c = shown.cursorColumn; c < column; ++c) {
    const TerminalCell& cell = shown.cells[(row - 1) * kColumns + (c - 1)];
    if (cell.glyph >= 0x80) return false;  // multi-byte glyphs cost as much as the move
    if (cell.background != shown.background) return false;
    if (!blankGlyph(cell.glyph) && cell.foreground != shown.foreground) return false;
  }
  return true;
}

}  // namespace

void clearTerminal(TerminalScreen& shown, std::string& out, bool exact, bool defaultBackground) {
  // Reset, then light grey on black, then erase: the erase takes the background colour
  // where the terminal fills with it (bce), else the terminal's default background.
  shown.exactColours = exact && shown.graphicsColours != ColourDepth::basic;
  shown.defaultBackground = defaultBackground;
  const ColourDepth depth = depthOf(shown);
  out += "\x1b[0;";
  out += sgrColour(kTextColour, false, depth);
  if (!defaultBackground) {
    out += ';';
    out += sgrColour(0, true, depth);
  }
  out += "m\x1b[2J";
  shown.foreground = kTextColour;
  shown.background = defaultBackground ? kDefaultBackground : 0;
  const bool filled = defaultBackground || shown.backgroundErase;
  shown.cells.fill(
      TerminalCell{U' ', kTextColour,
                   filled ? static_cast<std::uint8_t>(shown.background) : kDefaultBackground});
  shown.valid = true;
  shown.textDrawnKnown = false;
}

int sgrForeground(std::uint8_t colour) {
  colour &= 15;
  return colour < 8 ? 30 + kAnsiOf[colour] : 90 + kAnsiOf[colour - 8];
}

int sgrBackground(std::uint8_t colour) {
  colour &= 15;
  return colour < 8 ? 40 + kAnsiOf[colour] : 100 + kAnsiOf[colour - 8];
}

int nearest256(std::uint8_t colour) {
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  const Rgb& want = kPalette[colour & 15];
  auto distance = [&](int r, int g, int b) {
    return (r - want.r) * (r - want.r) + (g - want.g) * (g - want.g) + (b - want.b) * (b - want.b);
  };
  int best = 16;
  int bestDistance = distance(0, 0, 0);
  for (int i = 16; i < 256; ++i) {
    int r, g, b;
    if (i < 232) {
      r = kLevels[(i - 16) / 36];
      g = kLevels[(i - 16) / 6 % 6];
      b = kLevels[(i - 16) % 6];
    } else {
      r = g = b = 8 + 10 * (i - 232);
    }
    const int d = distance(r, g, b);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

std::string sgrColour(std::uint8_t colour, bool background, ColourDepth depth) {
  if (background && colour == kDefaultBackground) return "49";
  switch (depth) {
    case ColourDepth::basic:
      break;
    case ColourDepth::indexed256:
      return (background ? "48;5;" : "38;5;") + std::to_string(nearest256(colour));
    case ColourDepth::direct: {
      const Rgb& c = kPalette[colour & 15];
      return (background ? "48;2;" : "38;2;") + std::to_string(c.r) + ';' + std::to_string(c.g) +
             ';' + std::to_string(c.b);
    }
  }
  return std::to_string(background ? sgrBackground(colour) : sgrForeground(colour));
}

TextCellMask textCells(const ScreenModel& screen) {
  TextCellMask mask{};
  for (int i = 0; i < kCellCount; ++i) {
    const std::uint8_t code = screen.cells[i].code;
    mask[i] = screen.mode == ScreenMode::text || (code != ' ' && code != 0 && code != 255);
  }
  return mask;
}

TerminalGrid desiredCells(const ScreenModel& screen, const TextCellMask& text) {
  TerminalGrid grid{};
  const bool graphics = screen.mode == ScreenMode::graphics;
  for (int i = 0; i < kCellCount; ++i) {
    if (!text[i]) continue;  // blank, light grey on black
    const Cell& cell = screen.cells[i];
    TerminalCell& out = grid[i];
    out.glyph = cp437ToUnicode(cell.code);
    out.foreground = graphics ? (cell.colour & 15) : kTextColour;
    out.background = 0;
  }
  return grid;
}

void pictureFramebuffer(const ScreenModel& screen, const TextCellMask& text,
                        std::array<std::uint8_t, kPixelWidth * kPixelHeight>& out) {
  out = screen.pixels;
  for (int i = 0; i < kCellCount; ++i) {
    if (!text[i]) continue;
    const int x0 = (i % kColumns) * kCellWidth;
    const int y0 = (i / kColumns) * kCellHeight;
    for (int dy = 0; dy < kCellHeight; ++dy) {
      std::fill_n(out.begin() + (y0 + dy) * kPixelWidth + x0, kCellWidth, std::uint8_t{0});
    }
  }
}

namespace {

// Writes one cell where the terminal shows something else. gaps: the unchanged cells
// between the cursor and the cell may be rewritten where that is cheaper than a move.
void writeIfChanged(int row, int column, const TerminalCell& desired, bool gaps,
                    TerminalScreen& shown, std::string& out) {
  const int first = (row - 1) * kColumns;
  if (desired == shown.cells[first + (column - 1)]) return;
  if (gaps && gapCheaperThanMove(row, column, shown)) {
    for (int c = shown.cursorColumn; c < column; ++c) {
      writeCell(row, c, shown.cells[first + (c - 1)], shown, out);
    }
  }
  moveTerminalCursor(row, column, shown, out);
  writeCell(row, column, desired, shown, out);
}

// Writes the cells of one row that differ from what the terminal shows. desired holds the
// row's kColumns cells; only (when given) holds the row's part of a mask, and the cells
// whose mask value is not onlyValue are left alone.
void writeChangedRow(int row, const TerminalCell* desired, const bool* only, bool onlyValue,
                     TerminalScreen& shown, std::string& out) {
  for (int column = 1; column <= kColumns; ++column) {
    if (only != nullptr && only[column - 1] != onlyValue) continue;
    writeIfChanged(row, column, desired[column - 1], only == nullptr, shown, out);
  }
}

void writeChangedCells(const TerminalGrid& desired, const TextCellMask* only, bool onlyValue,
                       TerminalScreen& shown, std::string& out) {
  for (int row = 1; row <= kRows; ++row) {
    const int first = (row - 1) * kColumns;
    writeChangedRow(row, desired.data() + first, only != nullptr ? only->data() + first : nullptr,
                    onlyValue, shown, out);
  }
}

// True when the terminal shows the text screen of the last frame exactly as that frame
// left it, in the colours a text frame now uses: only the rows that changed since need
// looking at.
bool textRowsKnown(const ScreenModel& screen, const TerminalScreen& shown) {
  return screen.mode == ScreenMode::text && shown.valid && shown.textDrawnKnown &&
         !shown.imageShown && !shown.defaultBackground &&
         shown.exactColours == (shown.graphicsColours == ColourDepth::direct);
}

// The cells of a text screen that changed since the last frame, each built and written
// on its own, row by row: the same bytes as a whole frame, since every other cell is
// shown as it is.
void writeChangedTextCells(const ScreenModel& screen, TerminalScreen& shown, std::string& out) {
  constexpr std::size_t kRowBytes = sizeof(Cell) * kColumns;
  static_assert(sizeof(Cell) == 2, "cells are compared as bytes");
  for (int row = 1; row <= kRows; ++row) {
    const int first = (row - 1) * kColumns;
    const Cell* now = screen.cells.data() + first;
    Cell* drawn = shown.textDrawn.data() + first;
    if (std::memcmp(now, drawn, kRowBytes) == 0) continue;
    for (int column = 1; column <= kColumns; ++column) {
      if (now[column - 1] == drawn[column - 1]) continue;
      writeIfChanged(row, column,
                     canonical(TerminalCell{cp437ToUnicode(now[column - 1].code), kTextColour, 0}),
                     true, shown, out);
    }
    std::memcpy(drawn, now, kRowBytes);
  }
}

void placeCursor(const ScreenModel& screen, TerminalScreen& shown, std::string& out) {
  if (screen.lineEditing) {
    const int row = std::clamp(screen.cursorRow, 1, kRows);
    const int column = std::clamp(screen.cursorColumn, 1, kColumns);
    moveTerminalCursor(row, column, shown, out);
    if (!shown.cursorVisible) out += "\x1b[?25h";
    shown.cursorVisible = true;
  } else if (shown.cursorVisible) {
    out += "\x1b[?25l";
    shown.cursorVisible = false;
  }
}

}  // namespace

void appendFrame(const ScreenModel& screen, TerminalPicture* picture, TerminalScreen& shown,
                 std::string& out) {
  if (textRowsKnown(screen, shown)) {
    writeChangedTextCells(screen, shown, out);
    placeCursor(screen, shown, out);
    return;
  }
  const TextCellMask text = textCells(screen);
  TerminalGrid desired = desiredCells(screen, text);
  const bool graphics = screen.mode == ScreenMode::graphics;
  const bool image = graphics && picture != nullptr && !picture->drawsCells();
  const bool underlay = image && picture->liesUnderText();
  if (graphics && picture != nullptr && picture->drawsCells()) {
    picture->fillCells(screen, text, desired);
  }
  for (TerminalCell& cell : desired) {
    cell = canonical(cell);
    if (underlay) cell.background = kDefaultBackground;
  }

  // An image left on the screen would show through the blanks of the text screen.
  if (!image && shown.imageShown) shown.valid = false;
  // The graphics screen in the palette's own colours; the text screens too where the
  // terminal has direct colour, else in the terminal's: a change between them clears, so
  // that the blanks take the new black too. So does a change of the default background.
  const bool exact = shown.graphicsColours == ColourDepth::direct ||
                     (graphics && shown.graphicsColours != ColourDepth::basic);
  if (exact != shown.exactColours || underlay != shown.defaultBackground) shown.valid = false;
  const bool full = !shown.valid;
  if (full) {
    clearTerminal(shown, out, exact, underlay);
    shown.imageShown = false;
    if (picture != nullptr) picture->forget();
  }
  if (image) {
    // Cells that lose their text are blanked first, which wipes the image there too: the
    // picture sends them again, and then the text goes on top.
    TextCellMask lost{};
    for (int i = 0; i < kCellCount; ++i) lost[i] = !text[i] && desired[i] != shown.cells[i];
    writeChangedCells(desired, &text, false, shown, out);
    picture->appendImage(screen, text, lost, shown, out);
    shown.imageShown = true;
  }
  writeChangedCells(desired, nullptr, false, shown, out);
  shown.textDrawnKnown = !graphics;
  if (!graphics) shown.textDrawn = screen.cells;
  placeCursor(screen, shown, out);
}

}  // namespace dq
