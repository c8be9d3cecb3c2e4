#pragma once
// The graph's 640x350 framebuffer as a picture for a terminal: scaling a rectangle of
// character cells to the terminal's own cell size, and finding the cells that changed
// between two framebuffers, so that only those are sent again.
//
// The framebuffer holds 80x25 cells of 8x14 source pixels. A terminal cell is W x H of its
// own pixels, so the whole scaled picture is 80*W x 25*H and each source cell becomes exactly
// one terminal cell: the text grid that the presenter writes as characters lines up with the
// picture whatever the terminal's cell size.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/screen_model.h"

namespace dq {

using Framebuffer = std::array<std::uint8_t, kPixelWidth * kPixelHeight>;

// A rectangle of character cells counted from 0: column 0..79, row 0..24.
struct CellRect {
  int column = 0;
  int row = 0;
  int columns = 0;
  int rows = 0;
  bool empty() const { return columns <= 0 || rows <= 0; }
  bool operator==(const CellRect&) const = default;
};
inline constexpr CellRect kAllCells{0, 0, kColumns, kRows};

// The pixel size of one terminal character cell. Values below 1 are taken as 1; a
// presenter whose terminal reports no pixel size uses the default 8x14.
struct CellSize {
  int width = kCellWidth;
  int height = kCellHeight;
  bool operator==(const CellSize&) const = default;
};

// A rectangle of pixels of the scaled picture (the whole picture is 80*W x 25*H).
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const PixelRect&) const = default;
};

// Palette indices 0..15, row by row.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The cell size with both sides at least 1.
CellSize usableCellSize(CellSize cell);
// The size of the whole scaled picture.
PixelRect picturePixels(CellSize cell);
// The pixels a cell rectangle covers in the scaled picture (clipped to the 80x25 grid).
PixelRect cellPixels(CellRect cells, CellSize cell);
// The cell rectangle clipped to the 80x25 grid.
CellRect clipCells(CellRect cells);

// A rectangle of the scaled picture (clipped to the picture). Scaling is per cell, so a part
// scales to exactly the same pixels as in the whole picture. Enlarging takes the nearest
// source pixel (pixel centres); shrinking takes, of the source pixels that fall on one
// target pixel, the first that is not black, so that one-pixel lines (cursors, dashes,
// the trace) never drop out.
IndexedImage scalePixels(const Framebuffer& framebuffer, CellSize cell, PixelRect rect);
IndexedImage scaleCells(const Framebuffer& framebuffer, CellSize cell, CellRect cells);

// One flag per cell, row by row: true where any of its 8x14 source pixels differs.
using CellMask = std::array<bool, kRows * kColumns>;
CellMask changedCells(const Framebuffer& previous, const Framebuffer& current);

// Non-overlapping rectangles that cover exactly the flagged cells, but for a few cells
// taken in where joining two rectangles costs less than sending them apart (each picture
// patch has a fixed cost of its own). Top to bottom, then left to right.
std::vector<CellRect> coverCells(const CellMask& mask);
// coverCells(changedCells(previous, current)): what a presenter sends after a change.
std::vector<CellRect> changedCellRects(const Framebuffer& previous, const Framebuffer& current);

// The smallest rectangle of the scaled picture, inside the given cells, that holds every
// scaled pixel that differs between the two framebuffers; empty when none does.
PixelRect changedPixels(const Framebuffer& previous, const Framebuffer& current, CellSize cell,
                        CellRect cells);

}  // namespace dq
