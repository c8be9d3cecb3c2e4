#include "platform/pictures/cell_picture.h"

#include <array>

#include "platform/text/utf8.h"

namespace dq {
namespace {

constexpr int kCellPixels = kCellWidth * kCellHeight;
// First source row of each of the four dot rows, and one past the last.
constexpr std::array<int, 5> kDotRowTop{0, 3, 7, 10, 14};
constexpr int kDotColumnWidth = kCellWidth / 2;
// Braille dot bits by dot row and dot column.
constexpr std::array<std::array<std::uint8_t, 2>, 4> kDotBit{{
    {0x01, 0x08},
    {0x02, 0x10},
    {0x04, 0x20},
    {0x40, 0x80},
}};

}  // namespace

PictureCell pictureCell(const Framebuffer& framebuffer, int column, int row,
                        const ColourRank& rank) {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return PictureCell{};
  const int x0 = column * kCellWidth;
  const int y0 = row * kCellHeight;
  auto pixel = [&](int dx, int dy) {
    return static_cast<std::uint8_t>(framebuffer[(y0 + dy) * kPixelWidth + x0 + dx] & 0x0F);
  };

  std::array<int, 16> count{};
  for (int dy = 0; dy < kCellHeight; ++dy) {
    for (int dx = 0; dx < kCellWidth; ++dx) ++count[pixel(dx, dy)];
  }
  if (count[0] == kCellPixels) return PictureCell{};
  // The most important colour present; within its rank, the one with most pixels.
  std::uint8_t colour = 0;
  for (int c = 1; c < 16; ++c) {
    if (count[c] == 0) continue;
    if (colour == 0 || rank[c] > rank[colour] ||
        (rank[c] == rank[colour] && count[c] >= count[colour])) {
      colour = static_cast<std::uint8_t>(c);
    }
  }

  std::uint8_t bits = 0;
  for (int dotRow = 0; dotRow < 4; ++dotRow) {
    for (int dotColumn = 0; dotColumn < 2; ++dotColumn) {
      bool set = false;
      for (int dy = kDotRowTop[dotRow]; dy < kDotRowTop[dotRow + 1] && !set; ++dy) {
        for (int dx = dotColumn * kDotColumnWidth; dx < (dotColumn + 1) * kDotColumnWidth; ++dx) {
          if (pixel(dx, dy) != 0) {
            set = true;
            break;
          }
        }
      }
      if (set) bits |= kDotBit[dotRow][dotColumn];
    }
  }
  // Filled all but a few pixels: a solid block looks like it, a full braille pattern does not.
  if (bits == 0xFF && (kCellPixels - count[0]) * 8 >= kCellPixels * 7) {
    return PictureCell{kFullBlock, colour};
  }
  return PictureCell{static_cast<char32_t>(kBrailleBlank + bits), colour};
}

std::vector<PictureCell> cellPicture(const Framebuffer& framebuffer, CellRect cells,
                                     const ColourRank& rank) {
  cells = clipCells(cells);
  std::vector<PictureCell> out;
  out.reserve(static_cast<std::size_t>(cells.columns) * cells.rows);
  for (int row = cells.row; row < cells.row + cells.rows; ++row) {
    for (int column = cells.column; column < cells.column + cells.columns; ++column) {
      out.push_back(pictureCell(framebuffer, column, row, rank));
    }
  }
  return out;
}

}  // namespace dq
