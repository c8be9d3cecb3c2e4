#pragma once
// What the program draws, apart from how it is shown: the screen mode, the 80x25 grid of
// PC-character codes with a colour per cell, the cursor, and the 640x350 framebuffer of
// 16-colour palette indices. Presenters read it; the console services write it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dq {

enum class ScreenMode { text, graphics };

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr int kPixelWidth = 640;
inline constexpr int kPixelHeight = 350;
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 14;
inline constexpr std::uint8_t kTextColour = 7;  // light grey on black in text mode

struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t colour = kTextColour;
  bool operator==(const Cell&) const = default;
};

// The importance of each palette colour on the graphics screen (higher first; 0 for all:
// none is more important than another), for pictures that show one colour per cell.
using ColourRank = std::array<std::uint8_t, 16>;

struct ScreenModel {
  ScreenMode mode = ScreenMode::text;
  std::array<Cell, kRows * kColumns> cells{};
  // 1-based cursor. column == kColumns + 1 means a wrap is pending: the next character
  // goes to column 1 of the next row, while a line end only moves down once.
  int cursorRow = 1;
  int cursorColumn = 1;
  bool lineEditing = false;           // a typed line is being read: show the text cursor
  std::uint8_t colour = kTextColour;  // colour of text written from now on
  std::array<std::uint8_t, kPixelWidth * kPixelHeight> pixels{};
  // For pictures that show one colour per cell (characters): a cell takes its most
  // important colour, so that a thin line of an important colour is not lost to a larger
  // area of a lesser one. The program that draws sets it; all 0: pixel count alone.
  ColourRank colourRank{};
  // Counts every change, so that a presenter can skip work when nothing changed.
  std::uint64_t version = 0;

  Cell& at(int row, int column) { return cells[(row - 1) * kColumns + (column - 1)]; }
  const Cell& at(int row, int column) const { return cells[(row - 1) * kColumns + (column - 1)]; }
  std::uint8_t& pixel(int x, int y) { return pixels[y * kPixelWidth + x]; }
  std::uint8_t pixel(int x, int y) const { return pixels[y * kPixelWidth + x]; }
};

// Writes one character code at the cursor (wrapping at column 80, scrolling at row 25).
// In graphics mode the glyph is also painted into the framebuffer in the current colour on 0.
void putCharacter(ScreenModel& screen, std::uint8_t code);
// Writes a text of PC-character codes (each char is one code).
void putText(ScreenModel& screen, std::string_view text);
// Moves the cursor to column 1 of the next row, scrolling at row 25.
void lineEnd(ScreenModel& screen);
// Blanks the grid (and in graphics mode the framebuffer) and homes the cursor.
void clearScreen(ScreenModel& screen);
// Moves the cursor; rows 1..25, columns 1..80.
void locateCursor(ScreenModel& screen, int row, int column);
// Switches to the text mode (no change when already in it) or to the graphics mode.
void setTextMode(ScreenModel& screen);
void setGraphicsMode(ScreenModel& screen);
// Paints a character cell (1-based row and column) of a 640x350 picture of palette
// indices: the glyph in the colour (taken modulo 16) on colour 0.
void paintGlyph(std::uint8_t* pixels, int row, int column, std::uint8_t code, std::uint8_t colour);
// The text of one grid row as codes, for tests and logs.
std::string rowText(const ScreenModel& screen, int row);

}  // namespace dq
