#pragma once
// The graph as characters, for terminals that show no pictures (tmux, the Linux console,
// plain xterm): each 8x14 cell of the framebuffer becomes one terminal cell.
//
// A cell is drawn as a Unicode braille pattern (U+2800 + dot bits), 2 dots across and 4
// down, each dot standing for a 4x3 or 4x4 block of source pixels and set when any pixel of
// that block differs from the cell's background. Braille gives the finest grid that
// characters can (160x100 dots for the graph), which suits one-pixel traces, dashed cursors
// and ticks; its one foreground colour per cell is the colour that covers most of the set
// pixels. Block elements have two colours but only 1x2 or 2x2 pixels per cell, which turns
// thin lines into bars. A cell of one colour is a blank in that background colour, a cell
// filled almost wholly by one colour over the background is a full block, and an empty cell
// is a plain blank, so that fonts that draw the empty dots of U+2800 show nothing there.
#include <string>
#include <vector>

#include "platform/picture_scaling.h"

namespace dq {

struct PictureCell {
  char32_t glyph = U' ';
  std::uint8_t foreground = 0;  // palette number; equal to background for a blank
  std::uint8_t background = 0;
  bool operator==(const PictureCell&) const = default;
};

inline constexpr char32_t kBrailleBlank = U'\u2800';
inline constexpr char32_t kFullBlock = U'\u2588';

// The picture of one cell, column 0..79, row 0..24 (a blank outside the grid).
PictureCell pictureCell(const Framebuffer& framebuffer, int column, int row);
// The pictures of a rectangle of cells (clipped to the grid), row by row.
std::vector<PictureCell> cellPicture(const Framebuffer& framebuffer, CellRect cells);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace dq
