/*
 * Draws on an in-memory screen through the graphics surface and reads the pixels back. All but the
 * font test build a fresh PlotArea, which sets graphics mode and then opens a bordered viewport;
 * drawing goes through its surface, checks go to its screen. Coordinates come in three kinds:
 * world units, offsets from the viewport's top left corner, and screen pixels, which are the
 * offsets plus 70 and 35. Until a world window is set, world units equal the offsets, with y
 * pointing down.
 */
#include "platform/graphics_surface.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/font8x14.h"

namespace dq {
namespace {

// A graphics screen with the graph's plot area as the viewport.
struct PlotArea {
  // Must stay declared before surface, which binds to *screen while the members are being
  // initialised.
  std::unique_ptr<ScreenModel> screen = std::make_unique<ScreenModel>();
  GraphicsSurface surface{*screen};
  PlotArea() {
    setGraphicsMode(*screen);
    setViewport(surface, 70, 35, 570, 315, 1);
  }
  // Offsets run 0..500 and 0..280 and are not checked here: at(501, y) would read the border in
  // column 571.
  std::uint8_t at(int x, int y) const { return screen->pixel(70 + x, 35 + y); }
};

TEST(GraphicsSurface, BorderRunsJustOutsideTheViewport) {
  // The viewport includes both its limits, 70..570 by 35..315, so the border lies in columns 69
  // and 571 and rows 34 and 316.
  PlotArea area;
  for (int x = 69; x <= 571; ++x) {
    EXPECT_EQ(area.screen->pixel(x, 34), 1) << x;
    EXPECT_EQ(area.screen->pixel(x, 316), 1) << x;
  }
  for (int y = 34; y <= 316; ++y) {
    EXPECT_EQ(area.screen->pixel(69, y), 1) << y;
    EXPECT_EQ(area.screen->pixel(571, y), 1) << y;
  }
  EXPECT_EQ(area.screen->pixel(70, 35), 0);
  EXPECT_EQ(area.screen->pixel(68, 34), 0);
  EXPECT_EQ(area.screen->pixel(572, 317), 0);
}

TEST(GraphicsSurface, ClearViewportKeepsTheBorderAndTheOutside) {
  PlotArea area;
  area.screen->pixel(10, 10) = 5;
  area.screen->pixel(100, 100) = 5;
  clearViewport(area.surface);
  EXPECT_EQ(area.screen->pixel(10, 10), 5);
  EXPECT_EQ(area.screen->pixel(100, 100), 0);
  EXPECT_EQ(area.screen->pixel(69, 34), 1);
}

TEST(GraphicsSurface, WorldToPixelRoundsHalvesToEven) {
  PlotArea area;
  setWorldWindow(area.surface, 0, -3, 1000, 514);
  struct Case {
    double x;
    int px;
  };
  // x * 500 / 1000: 1 -> 0.5, 3 -> 1.5, 5 -> 2.5, 7 -> 3.5
  for (const Case& c :
       {Case{0, 0}, Case{1, 0}, Case{3, 2}, Case{5, 2}, Case{7, 4}, Case{1000, 500}}) {
    EXPECT_EQ(worldToPixelX(area.surface, c.x), c.px) << c.x;
  }
  // Y is flipped by the window: its top, 514, maps to pixel 0 and its bottom, -3, to pixel 280.
  setWorldWindow(area.surface, 0, -3, 511, 514);
  EXPECT_EQ(worldToPixelX(area.surface, 511), 500);
  EXPECT_EQ(worldToPixelY(area.surface, 514), 0);
  EXPECT_EQ(worldToPixelY(area.surface, -3), 280);
  // (514 - 0) * 280 / 517 = 278.37...
  EXPECT_EQ(worldToPixelY(area.surface, 0), 278);
  // Far-away values stay representable.
  EXPECT_LT(worldToPixelY(area.surface, 1e300), -100000);
  // Casting a double this large straight to an integer is undefined in C++, so the value has to be
  // limited first and still end up far below the plot area.
  EXPECT_GT(worldToPixelY(area.surface, -1e300), 100000);
}

// Any nonzero pixel becomes '#', so a pattern shows where something was drawn but not in which
// colour.
std::string rowPattern(const PlotArea& area, int y, int x0, int x1) {
  std::string s;
  for (int x = x0; x <= x1; ++x) s += area.at(x, y) ? '#' : '.';
  return s;
}

// Walks from the larger pixel y to the smaller, so the text reads from the bottom of the screen
// upwards.
std::string columnPattern(const PlotArea& area, int x, int yBottom, int yTop) {
  std::string s;
  for (int y = yBottom; y >= yTop; --y) s += area.at(x, y) ? '#' : '.';
  return s;
}

TEST(GraphicsSurface, DashStyleStartsWithBit15AtTheSmallerX) {
  PlotArea area;  // world = pixel offsets
  drawLine(area.surface, 0, 10, 31, 10, 2, 0xF0F0);
  EXPECT_EQ(rowPattern(area, 10, 0, 31), "####....####....####....####....");
  // Given right to left, the same line is still traced from its left end.
  drawLine(area.surface, 31, 20, 0, 20, 2, 0x0F0F);
  EXPECT_EQ(rowPattern(area, 20, 0, 31), "....####....####....####....####");
  // Of these 21 steps, bit 15 lights step 0 and bit 0 lights step 15; step 16 wraps round to bit
  // 15, hence the pair of marks.
  drawLine(area.surface, 40, 30, 20, 30, std::nullopt, 0x8001);
  EXPECT_EQ(rowPattern(area, 30, 20, 40), "#..............##....");
}

TEST(GraphicsSurface, VerticalLineIsTracedFromItsFirstPoint) {
  PlotArea area;
  // Pixel y is now 280 minus world y: world 0 lands on row 280 and world 19 on row 261.
  setWorldWindow(area.surface, 0, 0, 500, 280);    // one count per pixel, y upward
  drawLine(area.surface, 5, 0, 5, 19, 2, 0xF0F0);  // from the bottom up
  EXPECT_EQ(columnPattern(area, 5, 280, 261), "####....####....####");
  drawLine(area.surface, 6, 19, 6, 0, 2, 0xF0F0);  // from the top down
  EXPECT_EQ(columnPattern(area, 6, 280, 261), "####....####....####");
  EXPECT_EQ(area.at(6, 261), 2);
  EXPECT_EQ(area.at(6, 264), 2);
  EXPECT_EQ(area.at(6, 265), 0);
}

TEST(GraphicsSurface, LinesAreClippedWithTheirDashPhaseKept) {
  PlotArea area;
  drawLine(area.surface, -4, 0, 20, 0, 3, 0xF000);
  // Steps 0..3 fall at x -4..-1 (outside); steps 16..19 at x 12..15.
  EXPECT_EQ(rowPattern(area, 0, 0, 20), "............####.....");
  // Offsets -1 and -4 are steps 3 and 0, both lit in the style, so an unclipped line would leave
  // colour 3 on these two pixels.
  EXPECT_EQ(area.screen->pixel(69, 35), 1);  // border untouched
  EXPECT_EQ(area.screen->pixel(66, 35), 0);
  // A steep line from far below to far above the plot area only fills its column inside.
  drawLine(area.surface, 100, -50000, 100, 50000, 4);
  for (int y = 0; y <= 280; ++y) EXPECT_EQ(area.at(100, y), 4) << y;
  EXPECT_EQ(area.screen->pixel(170, 34), 1);
  EXPECT_EQ(area.screen->pixel(170, 316), 1);
}

TEST(GraphicsSurface, SlopedLinePassesThroughBothEnds) {
  PlotArea area;
  drawLine(area.surface, 0, 0, 10, 3, 5);
  drawLine(area.surface, 20, 10, 23, 0, 6);
  // Spans of 10 by 3 and 3 by 10 both take ten steps, which makes eleven pixels with both ends
  // counted.
  int count5 = 0, count6 = 0;
  for (int y = 0; y <= 280; ++y) {
    for (int x = 0; x <= 500; ++x) {
      count5 += area.at(x, y) == 5;
      count6 += area.at(x, y) == 6;
    }
  }
  EXPECT_EQ(count5, 11);  // one pixel per step along the longer axis
  EXPECT_EQ(count6, 11);
  EXPECT_EQ(area.at(0, 0), 5);
  EXPECT_EQ(area.at(10, 3), 5);
  EXPECT_EQ(area.at(20, 10), 6);
  EXPECT_EQ(area.at(23, 0), 6);
}

TEST(GraphicsSurface, PlotPointAndLineToMoveThePen) {
  PlotArea area;
  setColour(area.surface, 14);
  EXPECT_EQ(area.screen->colour, 14);
  // Leaves the pen at 3,3; each lineTo then draws from the pen to its target and moves the pen
  // there.
  plotPoint(area.surface, 3, 3);
  lineTo(area.surface, 6, 3);
  lineTo(area.surface, 6, 5);
  EXPECT_EQ(rowPattern(area, 3, 2, 7), ".####.");
  EXPECT_EQ(area.at(6, 4), 14);
  EXPECT_EQ(area.at(6, 5), 14);
  EXPECT_EQ(area.surface.pen, (PixelPoint{6, 5}));
  plotPoint(area.surface, -10, 600);  // outside: nothing drawn, but the pen moves
  EXPECT_EQ(area.surface.pen, (PixelPoint{-10, 600}));
}

TEST(GraphicsSurface, CaptureAndTwoXorPutsRestoreTheScreen) {
  PlotArea area;
  setWorldWindow(area.surface, 0, -3, 511, 514);
  drawLine(area.surface, 0, 0, 0, 511, 2, 0xF0F0);
  // World 506 maps to pixel 4 and world 5 to pixel 276, so the image is 273 rows high. It has to
  // keep its pixels after the line is erased from the screen below.
  const Image line = captureImage(area.surface, 0, 5, 0, 506);
  drawLine(area.surface, 0, 0, 0, 511, 0);
  EXPECT_EQ(line.width, 1);
  EXPECT_EQ(line.height, worldToPixelY(area.surface, 5) - worldToPixelY(area.surface, 506) + 1);

  // Some picture under the cursor, then two puts.
  for (int i = 0; i <= 511; i += 7) drawLine(area.surface, 0, i, 511, 511 - i, 14);
  const auto before = area.screen->pixels;
  xorImage(area.surface, line, 300, 5);
  EXPECT_NE(area.screen->pixels, before);
  // The image's lower-left pixel lands on the world point.
  const int x = worldToPixelX(area.surface, 300);
  const int yLow = worldToPixelY(area.surface, 5);
  // XOR of the new and the old pixel gives back what was put there. Image rows run from the top,
  // so the lower-left pixel is in row height - 1.
  EXPECT_EQ(area.at(x, yLow) ^ before[(35 + yLow) * kPixelWidth + 70 + x],
            line.at(0, line.height - 1));
  xorImage(area.surface, line, 300, 5);
  EXPECT_EQ(area.screen->pixels, before);
}

TEST(GraphicsSurface, XorPartlyOutsideTouchesOnlyTheInsideAndStillRestores) {
  PlotArea area;
  Image block;
  block.width = 20;
  block.height = 4;
  block.pixels.assign(80, 7);
  const auto before = area.screen->pixels;
  // Placed by its lower-left pixel, the block covers columns 490..509 and rows -1..2, of which
  // columns 490..500 and rows 0..2 are inside.
  xorImage(area.surface, block, 490, 2);  // right part and top rows lie outside
  EXPECT_EQ(area.at(500, 2), 7);
  EXPECT_EQ(area.at(490, 0), 7);
  EXPECT_EQ(area.screen->pixel(571, 36), 1);  // border unchanged
  EXPECT_EQ(area.screen->pixel(575, 36), 0);
  EXPECT_EQ(area.screen->pixel(560, 34), 1);
  xorImage(area.surface, block, 490, 2);
  EXPECT_EQ(area.screen->pixels, before);
  xorImage(area.surface, block, -1000, 5000);  // wholly outside: nothing
  EXPECT_EQ(area.screen->pixels, before);
}

TEST(GraphicsSurface, TextOnTheGraphicsScreenIsPaintedInTheCurrentColourOnBlack) {
  PlotArea area;
  setColour(area.surface, 14);
  ScreenModel& screen = *area.screen;
  // Fills the two character cells with another colour, so background that putText left unpainted
  // would show up as 9.
  for (int x = 0; x < 16; ++x) {
    for (int y = 14; y < 28; ++y) screen.pixel(x, y) = 9;
  }
  // Rows and columns count from 1 and a cell is 8 by 14 pixels, so the text starts at pixel 0,14.
  // Byte 0x1b has to appear as glyph 27, not act as a control code.
  locateCursor(screen, 2, 1);
  putText(screen, "A\x1b");
  for (int c = 0; c < 2; ++c) {
    const Glyph8x14& glyph = kFont8x14[c == 0 ? 'A' : 27];
    for (int dy = 0; dy < 14; ++dy) {
      for (int dx = 0; dx < 8; ++dx) {
        const bool on = (glyph[dy] >> (7 - dx)) & 1;
        EXPECT_EQ(screen.pixel(c * 8 + dx, 14 + dy), on ? 14 : 0);
      }
    }
  }
  EXPECT_EQ(screen.at(2, 1).colour, 14);
}

TEST(Font8x14, HasThePcGlyphsTheGraphUses) {
  // Letters and the four arrows of the key help must not be blank.
  for (int code : {int{'A'}, int{'z'}, int{'0'}, int{'.'}, 24, 25, 26, 27, 16, 17, 236}) {
    const Glyph8x14& glyph = kFont8x14[code];
    bool any = false;
    for (auto row : glyph) any = any || row != 0;
    EXPECT_TRUE(any) << code;
  }
  EXPECT_EQ(kFont8x14[' '], Glyph8x14{});
  EXPECT_EQ(kFont8x14[0], Glyph8x14{});
}

}  // namespace
}  // namespace dq
