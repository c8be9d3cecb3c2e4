#pragma once
// The graph as characters, for terminals that show no pictures (tmux, the Linux console,
// plain xterm): each 8x14 cell of the framebuffer becomes one terminal cell.
//
// A cell is drawn as a Unicode braille pattern (U+2800 + dot bits) on the graph's black
// background, 2 dots across and 4 down, each dot standing for a 4x3 or 4x4 block of source
// pixels and set when any pixel of that block is not black, so that one-pixel lines never
// drop out. Braille gives the finest grid that characters can (160x100 dots for the graph),
// which suits the trace, the dashed cursors and the ticks; its one colour per cell is the
// most important colour among the cell's pixels (the ScreenModel's colourRank, which the
// graph sets: the selected cursor's marker, the other marker, the cursor lines, the trace,
// then the rest), and within one rank the colour of most of its non-black pixels (on a tie
// the higher palette number, the brighter one). Block elements would give two colours per cell but
// only 1x2 or 2x2 pixels, which turns thin lines into bars. A cell nearly filled by colour is a
// full block, which looks solid where a full braille pattern shows gaps, and an empty cell is a
// plain blank, so that fonts that draw the unset dots of U+2800 show nothing there.
#include <string>
#include <vector>

#include "platform/pictures/picture_scaling.h"
#include "platform/text/utf8.h"

namespace dq {

// What one terminal cell shows: a character in a palette colour on black.
struct PictureCell {
  char32_t glyph = U' ';
  std::uint8_t colour = 0;  // palette number 1..15; 0 for a blank
  bool operator==(const PictureCell&) const = default;
};

inline constexpr char32_t kBrailleBlank = U'\u2800';
inline constexpr char32_t kFullBlock = U'\u2588';

// The picture of one cell, column 0..79, row 0..24 (a blank outside the grid).
PictureCell pictureCell(const Framebuffer& framebuffer, int column, int row,
                        const ColourRank& rank = {});
// The pictures of a rectangle of cells (clipped to the grid), row by row.
std::vector<PictureCell> cellPicture(const Framebuffer& framebuffer, CellRect cells,
                                     const ColourRank& rank = {});

}  // namespace dq
