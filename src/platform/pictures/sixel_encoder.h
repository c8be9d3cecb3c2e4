#pragma once
// Sixel pictures (the DEC VT340 graphics that xterm -ti vt340, mlterm, foot and Konsole
// draw): the scaled graph, or a cell-aligned patch of it, as one DCS string.
//
// A sixel picture is drawn with its top-left pixel at the top-left of the cursor's cell, so
// patches are whole cells and the presenter moves the cursor to the patch's first cell
// before writing it. Sixel data comes in bands of 6 pixel rows; the pictures here declare
// their exact height and set no pixel below it, so a terminal that draws the declared height
// (xterm) touches nothing below the patch. For terminals that draw whole bands,
// SixelRows::wholeBands fills the rest of the last band with the true pixels of the rows
// below.
//
// A sixel picture whose pixels reach the terminal's last line makes xterm scroll the whole
// screen up one line (sixel scrolling, its default; measured with xterm 379 for pictures of
// every height that touch the last line, none that end a line above). Patches are therefore
// kept off that line with sixelCellsOffLastLine.
#include <string>

#include "platform/pictures/picture_scaling.h"

namespace dq {

enum class SixelRows {
  exact,       // the patch's own cell rows only
  wholeBands,  // down to whole bands of 6 rows with the true pixels below, never past the
               // picture's last row
};

// The pixel rows a sixel picture of this height covers on a terminal that draws whole bands.
int sixelBandedHeight(int height);

// Encodes the image as one sixel picture: ESC P 0;1;0 q (pixels not written stay as they
// are), raster attributes "1;1;width;height (square pixels), the colour registers of the
// colours written (register = palette number, RGB in percent), then per band one pass per
// colour that occurs in it, run-length compressed with "!n", and ST (ESC \) at the end.
// With a previous image of the same size, only the pixels that differ from it are written:
// the terminal keeps the others as it shows them.
std::string encodeSixel(const IndexedImage& image, const IndexedImage* previous = nullptr);

// The cells of a patch without those on the terminal's last line, for a terminal of
// terminalRows lines whose line graphTop (0-based) shows the graph's row 0. On a terminal of
// exactly 25 lines this leaves out the graph's row 25, which holds only text.
CellRect sixelCellsOffLastLine(CellRect cells, int terminalRows, int graphTop = 0);

struct SixelPatch {
  CellRect cells;     // the cells of the patch (clipped to the grid); put the cursor on the first
  PixelRect pixels;   // the pixels of the scaled picture it writes (wholeBands: maybe more rows)
  std::string bytes;  // empty when no pixel is to be written
};

// The sixel picture of a cell rectangle of the framebuffer scaled to the terminal's cells.
// With a previous framebuffer, only the pixels that changed are written (and bytes is empty
// when none did); without one, every pixel of the patch is written.
SixelPatch sixelPatch(const Framebuffer& current, const Framebuffer* previous, CellSize cell,
                      CellRect cells, SixelRows rows = SixelRows::exact);

}  // namespace dq
