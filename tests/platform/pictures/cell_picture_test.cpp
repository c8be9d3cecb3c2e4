/*
 * Checks how one text cell of the framebuffer is reduced to a character and a colour, and how code
 * points become UTF-8. CellFixture owns a blank framebuffer, the tests paint single pixels in the
 * cell at column 5, row 3, and pictureCell turns that cell into a blank, a braille glyph or a full
 * block. cellPicture does the same for a rectangle of cells. Expected braille glyphs are U+2800
 * plus one bit for each lit dot.
 */
#include "platform/pictures/cell_picture.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/text/utf8.h"

namespace dq {
namespace {

struct CellFixture {
  std::unique_ptr<Framebuffer> fb = std::make_unique<Framebuffer>();
  // Sets a pixel of the cell at column 5, row 3.
  void set(int dx, int dy, std::uint8_t colour) {
    (*fb)[(3 * kCellHeight + dy) * kPixelWidth + 5 * kCellWidth + dx] = colour;
  }
  PictureCell cell() const { return pictureCell(*fb, 5, 3); }
};

TEST(CellPicture, AnEmptyCellIsAPlainBlank) {
  CellFixture f;
  EXPECT_EQ(f.cell(), (PictureCell{U' ', 0}));
}

// A colour ranked higher wins over more pixels of a lesser one; within a rank, and
// without ranks, the most pixels win.
TEST(CellPicture, TheMostImportantColourWinsThenTheMostPixels) {
  CellFixture f;
  for (int dy = 0; dy < kCellHeight; ++dy) f.set(5, dy, 1);  // a blue frame line
  for (int dy = 0; dy < 4; ++dy) f.set(6, dy, 2);            // a few green pixels
  EXPECT_EQ(f.cell().colour, 1);
  // Blue has 14 pixels and green 4. Ranks 1 and 3 let green win in spite of that; at 3 each the
  // pixel count decides again and blue wins.
  ColourRank rank{};
  rank[2] = 3;
  rank[1] = 1;
  EXPECT_EQ(pictureCell(*f.fb, 5, 3, rank).colour, 2);
  rank[1] = 3;
  EXPECT_EQ(pictureCell(*f.fb, 5, 3, rank).colour, 1);
  EXPECT_EQ(cellPicture(*f.fb, CellRect{5, 3, 1, 1}, ColourRank{{0, 1, 3}})[0].colour, 2);
}

TEST(CellPicture, EachPixelLightsTheBrailleDotOfItsBlock) {
  // Dots: 2 across (pixels 0-3, 4-7), 4 down (pixel rows 0-2, 3-6, 7-9, 10-13).
  struct Case {
    int dx, dy;
    char32_t glyph;
  };
  // The left dots add 1, 2, 4 and 40 hex from top to bottom, the right ones 8, 10, 20 and 80, so
  // pixel (7, 13) gives 2880.
  const Case cases[] = {{0, 0, U'\u2801'}, {3, 2, U'\u2801'},  {4, 0, U'\u2808'},
                        {0, 3, U'\u2802'}, {7, 6, U'\u2810'},  {1, 7, U'\u2804'},
                        {5, 9, U'\u2820'}, {0, 10, U'\u2840'}, {7, 13, U'\u2880'}};
  for (const Case& c : cases) {
    CellFixture f;
    f.set(c.dx, c.dy, 14);
    EXPECT_EQ(f.cell(), (PictureCell{c.glyph, 14})) << c.dx << "," << c.dy;
  }
}

TEST(CellPicture, LinesBecomeRowsAndColumnsOfDots) {
  CellFixture vertical;  // a dashed cursor line in pixel column 2: the left dots
  // Rows 0, 2 and so on to 12 touch all four dot blocks, so the gaps vanish: 1 + 2 + 4 + 40 hex is
  // 47.
  for (int dy = 0; dy < kCellHeight; dy += 2) vertical.set(2, dy, 2);
  EXPECT_EQ(vertical.cell(), (PictureCell{U'\u2847', 2}));
  CellFixture horizontal;  // the border in pixel row 6: the second dot row
  for (int dx = 0; dx < kCellWidth; ++dx) horizontal.set(dx, 6, 1);
  EXPECT_EQ(horizontal.cell(), (PictureCell{U'\u2812', 1}));
}

TEST(CellPicture, TheColourIsThatOfMostPixelsAndTheBrighterOnATie) {
  CellFixture f;
  for (int dx = 0; dx < kCellWidth; ++dx) f.set(dx, 0, 1);  // 8 blue
  for (int dy = 4; dy < 7; ++dy) f.set(6, dy, 14);          // 3 yellow
  EXPECT_EQ(f.cell().colour, 1);
  for (int dy = 7; dy < 12; ++dy) f.set(6, dy, 14);  // 8 yellow
  EXPECT_EQ(f.cell().colour, 14);
}

TEST(CellPicture, AFilledCellIsAFullBlock) {
  CellFixture f;
  for (int dy = 0; dy < kCellHeight; ++dy) {
    for (int dx = 0; dx < kCellWidth; ++dx) f.set(dx, dy, 4);
  }
  EXPECT_EQ(f.cell(), (PictureCell{kFullBlock, 4}));
  for (int dy = 0; dy < kCellHeight; ++dy) f.set(dy % 8, dy, 0);  // 14 pixels of 112 black
  EXPECT_EQ(f.cell(), (PictureCell{kFullBlock, 4}));
  // This diagonal shares no pixel with the first, so 84 of 112 stay lit. 98 lit pixels still count
  // as filled, 84 fall back to braille with all eight dots.
  for (int dy = 0; dy < kCellHeight; ++dy) f.set((dy + 3) % 8, dy, 0);  // 28 black
  EXPECT_EQ(f.cell(), (PictureCell{U'\u28FF', 4}));
}

TEST(CellPicture, ARectangleIsItsCellsRowByRow) {
  CellFixture f;
  f.set(0, 0, 12);
  const std::vector<PictureCell> cells = cellPicture(*f.fb, CellRect{4, 2, 3, 2});
  ASSERT_EQ(cells.size(), 6u);
  // The rectangle covers columns 4 to 6 and rows 2 to 3, so the lit cell is at index 1 * 3 + 1 =
  // 4.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i], i == 4 ? (PictureCell{U'\u2801', 12}) : PictureCell{}) << i;
  }
  // Only columns 78 and 79 of row 24 are on the grid, which leaves 2 of the 25 cells.
  EXPECT_EQ(cellPicture(*f.fb, CellRect{78, 24, 5, 5}).size(), 2u);
}

TEST(CellPicture, Utf8OfEveryLength) {
  const std::pair<char32_t, std::string> cases[] = {{U' ', " "},
                                                    {U'\u00e9', "\xC3\xA9"},
                                                    {U'\u2800', "\xE2\xA0\x80"},
                                                    {U'\u28FF', "\xE2\xA3\xBF"},
                                                    {U'\u2588', "\xE2\x96\x88"},
                                                    {U'\U0001FB00', "\xF0\x9F\xAC\x80"}};
  for (const auto& [cp, utf8] : cases) {
    std::string out;
    appendUtf8(out, cp);
    EXPECT_EQ(out, utf8) << static_cast<std::uint32_t>(cp);
  }
}

}  // namespace
}  // namespace dq
