/*
 * Checks the scaling of the 80x25 cell screen to other cell sizes and the search for what changed
 * between two framebuffers. Scaling is tested with a pattern, against itself for parts and wholes,
 * and with single lines that must not vanish. For changes, changedCells flags cells and coverCells
 * turns the flags into rectangles; changedCellRects gives such rectangles straight from two
 * framebuffers. changedPixels narrows a change down to scaled pixels, which the last test compares
 * with a plain search over both whole pictures.
 */
#include "platform/pictures/picture_scaling.h"

#include <gtest/gtest.h>

#include <memory>

namespace dq {
namespace {

std::unique_ptr<Framebuffer> blankFramebuffer() {
  return std::make_unique<Framebuffer>();
}

// Every pixel a different-looking colour, so that any mix-up of pixels shows.
std::unique_ptr<Framebuffer> patternFramebuffer() {
  auto fb = blankFramebuffer();
  for (int y = 0; y < kPixelHeight; ++y) {
    for (int x = 0; x < kPixelWidth; ++x) {
      (*fb)[y * kPixelWidth + x] = static_cast<std::uint8_t>((x * 7 + y * 3 + x * y) % 16);
    }
  }
  return fb;
}

void setPixel(Framebuffer& fb, int x, int y, std::uint8_t colour) {
  fb[y * kPixelWidth + x] = colour;
}

IndexedImage crop(const IndexedImage& image, PixelRect rect) {
  IndexedImage out{rect.width, rect.height, {}};
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    for (int x = rect.x; x < rect.x + rect.width; ++x) out.pixels.push_back(image.at(x, y));
  }
  return out;
}

// Besides the native 8x14 and its double, these sizes stretch or shrink by fractions. At 5x9 eight
// source columns share five target columns, so some have to give way.
const CellSize kCellSizes[] = {{8, 14}, {16, 28}, {10, 20}, {9, 17}, {8, 17},
                               {7, 13}, {6, 12},  {12, 24}, {5, 9}};

TEST(PictureScaling, NativeCellSizeIsTheFramebufferItself) {
  auto fb = patternFramebuffer();
  const IndexedImage image = scaleCells(*fb, CellSize{8, 14}, kAllCells);
  ASSERT_EQ(image.width, kPixelWidth);
  ASSERT_EQ(image.height, kPixelHeight);
  EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), fb->begin()));
}

TEST(PictureScaling, DoubleCellSizeRepeatsEveryPixelTwiceEachWay) {
  auto fb = patternFramebuffer();
  const IndexedImage image = scaleCells(*fb, CellSize{16, 28}, kAllCells);
  ASSERT_EQ(image.width, 2 * kPixelWidth);
  ASSERT_EQ(image.height, 2 * kPixelHeight);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      ASSERT_EQ(image.at(x, y), (*fb)[(y / 2) * kPixelWidth + x / 2]) << x << "," << y;
    }
  }
}

TEST(PictureScaling, CellsScaleToThemselvesAndPartsMatchTheWholePicture) {
  auto fb = patternFramebuffer();
  const CellRect parts[] = {
      {0, 0, 1, 1}, {79, 24, 1, 1}, {37, 2, 1, 21}, {8, 11, 63, 2}, {0, 0, 80, 25}};
  for (CellSize cell : kCellSizes) {
    const IndexedImage whole = scaleCells(*fb, cell, kAllCells);
    ASSERT_EQ(whole.width, 80 * cell.width);
    ASSERT_EQ(whole.height, 25 * cell.height);
    for (CellRect part : parts) {
      const IndexedImage piece = scaleCells(*fb, cell, part);
      // At 9x17 the part at column 37, row 2 becomes x = 333, y = 34, 9 wide and 357 high. Being
      // equal to the cut from the whole lets a part be pasted into a picture sent earlier without
      // a seam.
      const PixelRect at = cellPixels(part, cell);
      EXPECT_EQ(at, (PixelRect{part.column * cell.width, part.row * cell.height,
                               part.columns * cell.width, part.rows * cell.height}));
      EXPECT_EQ(piece.pixels, crop(whole, at).pixels)
          << cell.width << "x" << cell.height << " at " << part.column << "," << part.row;
    }
    // Every target cell shows only pixels of its own source cell: the text grid lines up.
    for (int y = 0; y < whole.height; y += 3) {
      for (int x = 0; x < whole.width; x += 5) {
        // At 9x17 target pixel (340, 40) is in cell column 37, row 2, so its colour has to occur
        // within source x 296 to 303 and y 28 to 41.
        const int column = x / cell.width;
        const int row = y / cell.height;
        bool fromOwnCell = false;
        for (int sy = row * 14; sy < row * 14 + 14 && !fromOwnCell; ++sy) {
          for (int sx = column * 8; sx < column * 8 + 8; ++sx) {
            if ((*fb)[sy * kPixelWidth + sx] == whole.at(x, y)) fromOwnCell = true;
          }
        }
        ASSERT_TRUE(fromOwnCell) << x << "," << y;
      }
    }
  }
}

TEST(PictureScaling, OnePixelLinesSurviveEveryCellSize) {
  for (CellSize cell : kCellSizes) {
    // The line is alone on a blank screen. Simply taking the nearest source column would lose it
    // at some offsets when the cell is narrower than 8, such as 5x9.
    for (int x = 0; x < 16; ++x) {  // a vertical line at every offset of two cells
      auto fb = blankFramebuffer();
      for (int y = 0; y < kPixelHeight; ++y) setPixel(*fb, x, y, 2);
      const IndexedImage image = scaleCells(*fb, cell, CellRect{0, 0, 2, 25});
      for (int y = 0; y < image.height; ++y) {
        int lit = 0;
        for (int tx = 0; tx < image.width; ++tx) lit += image.at(tx, y) == 2;
        ASSERT_GE(lit, 1) << cell.width << "x" << cell.height << " line x=" << x << " row " << y;
      }
    }
    for (int y = 0; y < 28; ++y) {  // a horizontal line at every offset of two cells
      auto fb = blankFramebuffer();
      for (int x = 0; x < kPixelWidth; ++x) setPixel(*fb, x, y, 14);
      const IndexedImage image = scaleCells(*fb, cell, CellRect{0, 0, 80, 2});
      for (int tx = 0; tx < image.width; ++tx) {
        int lit = 0;
        for (int ty = 0; ty < image.height; ++ty) lit += image.at(tx, ty) == 14;
        ASSERT_GE(lit, 1) << cell.width << "x" << cell.height << " line y=" << y;
      }
    }
  }
}

TEST(PictureScaling, ClipsRectanglesAndUnusableCellSizes) {
  auto fb = patternFramebuffer();
  EXPECT_EQ(clipCells(CellRect{78, 23, 5, 5}), (CellRect{78, 23, 2, 2}));
  EXPECT_TRUE(clipCells(CellRect{-3, 0, 2, 4}).empty());
  // A cell width of 0 counts as 1, hence 80 pixels for 80 columns.
  EXPECT_EQ(scaleCells(*fb, CellSize{0, -2}, kAllCells).width, 80);
  EXPECT_TRUE(scalePixels(*fb, CellSize{}, PixelRect{700, 0, 10, 10}).pixels.empty());
}

// Checks that the rectangles cover every flagged cell, do not overlap and stay on the grid.
void expectSoundCover(const CellMask& mask, const std::vector<CellRect>& rects) {
  std::array<int, kRows * kColumns> covered{};
  for (const CellRect& r : rects) {
    ASSERT_FALSE(r.empty());
    // This has to hold before the counting loop, since a rectangle off the grid would index
    // outside covered. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(clipCells(r), r);
    for (int row = r.row; row < r.row + r.rows; ++row) {
      for (int column = r.column; column < r.column + r.columns; ++column) {
        ++covered[row * kColumns + column];
      }
    }
  }
  for (int i = 0; i < kRows * kColumns; ++i) {
    // An unchanged cell may be covered once, as gaps are taken in; a flagged cell has to be
    // covered exactly once.
    EXPECT_LE(covered[i], 1) << "overlap at cell " << i;
    if (mask[i]) {
      EXPECT_EQ(covered[i], 1) << "changed cell " << i << " left out";
    }
  }
}

int area(const std::vector<CellRect>& rects) {
  int sum = 0;
  for (const CellRect& r : rects) sum += r.columns * r.rows;
  return sum;
}

int count(const CellMask& mask) {
  return static_cast<int>(std::count(mask.begin(), mask.end(), true));
}

TEST(ChangedCellRects, NoChangeGivesNothingAndOnePixelGivesItsCell) {
  auto before = patternFramebuffer();
  auto after = patternFramebuffer();
  EXPECT_TRUE(changedCellRects(*before, *after).empty());
  // Flipping the lowest bit is bound to differ from the old colour. Pixel (100, 200) is in cell
  // column 100 / 8 = 12, row 200 / 14 = 14.
  setPixel(*after, 100, 200, static_cast<std::uint8_t>((*after)[200 * kPixelWidth + 100] ^ 1));
  EXPECT_EQ(changedCellRects(*before, *after), (std::vector<CellRect>{{12, 14, 1, 1}}));
}

TEST(ChangedCellRects, CursorMoveGivesThinRectanglesNotTheirBoundingBox) {
  // One step of cursor 1: its dashed line moves from x=300 to x=301 (same cell column) and
  // its dashed level marker from y=150 to y=160 (rows 10 and 11), as exclusive-or puts do.
  auto before = blankFramebuffer();
  auto after = blankFramebuffer();
  for (int y = 40; y <= 310; ++y) {
    setPixel(*before, 300, y, (y / 4) % 2 ? 2 : 0);
    setPixel(*after, 301, y, (y / 4) % 2 ? 2 : 0);
  }
  for (int x = 75; x <= 565; ++x) {
    setPixel(*before, x, 150, x % 16 < 4 ? 4 : 0);
    setPixel(*after, x, 160, x % 16 < 4 ? 4 : 0);
  }
  const CellMask mask = changedCells(*before, *after);
  const std::vector<CellRect> rects = coverCells(mask);
  expectSoundCover(mask, rects);
  // The marker dashes light the even columns 10 to 70. One 61x2 strip, with the cursor column
  // above it (rows 3 to 9) and below it (rows 12 to 22), covers everything in 3 rectangles of 122
  // + 7 + 11 = 140 cells, against 82 changed ones.
  EXPECT_LE(rects.size(), 4u);
  // The gaps of the dashes are taken in, a bounding box of the cross (62x20) is not.
  EXPECT_LE(area(rects), count(mask) + 2 * 31);
  EXPECT_LT(area(rects), 21 + 2 * 62);
}

TEST(ChangedCellRects, NearbyChangesInARowAreSentTogether) {
  auto before = blankFramebuffer();
  auto after = blankFramebuffer();
  // Readout texts in row 0 at columns 10-14 and 17-20: three unchanged cells between.
  for (int column : {10, 11, 12, 13, 14, 17, 18, 19, 20}) setPixel(*after, column * 8 + 3, 5, 14);
  // Far away, column 60.
  setPixel(*after, 60 * 8, 6, 2);
  // The unchanged columns 15 and 16 go along, which gives 20 - 10 + 1 = 11 columns. The 39 columns
  // from 21 to 59 are too wide a gap to send.
  EXPECT_EQ(changedCellRects(*before, *after),
            (std::vector<CellRect>{{10, 0, 11, 1}, {60, 0, 1, 1}}));
}

TEST(ChangedCellRects, EverythingChangedIsOneRectangle) {
  auto before = blankFramebuffer();
  auto after = patternFramebuffer();
  EXPECT_EQ(changedCellRects(*before, *after), (std::vector<CellRect>{kAllCells}));
}

TEST(ChangedCellRects, ScatteredChangesStayCoveredAndFew) {
  CellMask mask{};
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      // Since 31 and 17 both leave 3 modulo 7, a cell is flagged when row + column is divisible by
      // 7. That makes 11 or 12 lone cells in each row with six unchanged ones between, so a limit
      // of 25 rectangles can be met only by bridging gaps.
      mask[row * kColumns + column] = (row * 31 + column * 17) % 7 == 0;
    }
  }
  const std::vector<CellRect> rects = coverCells(mask);
  expectSoundCover(mask, rects);
  EXPECT_LE(rects.size(), static_cast<std::size_t>(kRows));
}

TEST(ChangedPixels, IsTheBoxOfScaledPixelsThatDiffer) {
  auto before = patternFramebuffer();
  auto after = patternFramebuffer();
  const CellRect cells{37, 2, 2, 21};
  for (CellSize cell : kCellSizes) {
    EXPECT_TRUE(changedPixels(*before, *after, cell, cells).empty());
  }
  for (int y = 40; y <= 300; ++y) setPixel(*after, 301, y, 15);
  for (CellSize cell : kCellSizes) {
    const IndexedImage was = scaleCells(*before, cell, kAllCells);
    const IndexedImage now = scaleCells(*after, cell, kAllCells);
    // The start values lie beyond the picture on both sides, so the first differing pixel sets all
    // four. x1 still at -1 means that none was found.
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    for (int y = 0; y < now.height; ++y) {
      for (int x = 0; x < now.width; ++x) {
        if (was.at(x, y) == now.at(x, y)) continue;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
    ASSERT_GE(x1, 0);
    // The expected box comes from the whole screen, while changedPixels is given just columns 37
    // and 38. The changed line at x = 301 lies inside them, so both have to agree.
    EXPECT_EQ(changedPixels(*before, *after, cell, cells),
              (PixelRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1}))
        << cell.width << "x" << cell.height;
  }
}

}  // namespace
}  // namespace dq
