// The window's picture: scale and placement, the cursor's underline, scaled painting.
#include <gtest/gtest.h>

#ifdef DQ_HAVE_WINDOW
#include <vector>

#include "platform/pictures/png_writer.h"
#include "platform/window/window_frame.h"

namespace dq {
namespace {

TEST(WindowFrame, PictureTakesTheLargestWholeScaleThatFitsCentred) {
  struct Case {
    int width, height;
    PictureRect where;
  };
  const Case cases[] = {
      {1280, 700, {0, 0, 2}},  // the window as opened
      {640, 350, {0, 0, 1}},
      {1920, 700, {320, 0, 2}},     // wider: black bars left and right
      {1280, 1000, {0, 150, 2}},    // taller: bars above and below
      {1919, 1049, {319, 174, 2}},  // one pixel short of 3 times in each direction
      {1920, 1050, {0, 0, 3}},
      {1921, 1051, {0, 0, 3}},  // odd spare pixels: the extra one goes right or below
      {2000, 1100, {40, 25, 3}},
      {600, 300, {0, 0, 1}},  // smaller than the screen: its top left part
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pictureRectFor(c.width, c.height), c.where) << c.width << "x" << c.height;
  }
}

TEST(WindowFrame, TheWindowOpensAtTwiceTheScreenWhenTheDesktopHasRoom) {
  EXPECT_EQ(openingScale(1600, 1000), 2);
  EXPECT_EQ(openingScale(1280, 700), 2);
  EXPECT_EQ(openingScale(1279, 1000), 1);
  EXPECT_EQ(openingScale(1920, 699), 1);
  EXPECT_EQ(openingScale(1024, 768), 1);
  EXPECT_EQ(openingScale(0, 0), 2);  // not known
}

TEST(WindowFrame, CursorUnderlineSitsInTheCursorCellOnlyWhileALineIsTyped) {
  ScreenModel screen;
  screen.cursorRow = 3;
  screen.cursorColumn = 10;
  EXPECT_FALSE(cursorUnderline(screen).has_value());
  screen.lineEditing = true;
  EXPECT_EQ(cursorUnderline(screen), (PixelRegion{72, 2 * 14 + 11, 8, 2}));
  // A pending wrap shows at the start of the next row, and at column 80 on the last row.
  screen.cursorColumn = kColumns + 1;
  EXPECT_EQ(cursorUnderline(screen), (PixelRegion{0, 3 * 14 + 11, 8, 2}));
  screen.cursorRow = kRows;
  EXPECT_EQ(cursorUnderline(screen), (PixelRegion{79 * 8, 24 * 14 + 11, 8, 2}));
}

// A frame painted at scale s equals the screen picture with each pixel as an s x s block.
TEST(WindowFrame, PaintingScalesEveryPixelIntoABlockAndLeavesTheRestAlone) {
  ScreenModel screen;
  putText(screen, "DQ2270 \x01\xdb");
  lineEnd(screen);
  putText(screen, "Enter choice (1 to 10): ? ");
  const std::vector<std::uint8_t> indices = renderScreen(screen);
  std::array<std::uint32_t, 16> colours{};
  for (std::uint32_t i = 0; i < 16; ++i) colours[i] = 0x100 + i;
  constexpr std::uint32_t kUntouched = 0xDEADBEEF;

  for (int scale : {1, 2, 3}) {
    const int width = kPixelWidth * scale + 10;
    const int height = kPixelHeight * scale + 6;
    const int pitch = width + 3;  // rows with spare pixels at their ends
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pitch) * height, kUntouched);
    const PictureRect where = pictureRectFor(width, height);
    paintIndices(indices.data(), colours, where, kWholeScreen,
                 PixelTarget{pixels.data(), pitch, width, height});
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < pitch; ++x) {
        const int px = x - where.x;
        const int py = y - where.y;
        const bool inside = x < width && px >= 0 && py >= 0 && px < kPixelWidth * scale &&
                            py < kPixelHeight * scale;
        const std::uint32_t expected =
            inside ? colours[indices[(py / scale) * kPixelWidth + px / scale]] : kUntouched;
        ASSERT_EQ(pixels[y * pitch + x], expected) << "scale " << scale << " at " << x << "," << y;
      }
    }
  }
}

TEST(WindowFrame, RegionPaintingTouchesOnlyTheRegionAndClipsToTheTarget) {
  const int width = 700;  // narrower than the picture at scale 2: clipped on the right
  const int height = 400;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0);
  const PictureRect where{0, 0, 2};
  const PixelRegion region{340, 190, 20, 20};  // picture 340..359 -> window 680..719
  paintSolid(7, where, region, PixelTarget{pixels.data(), width, width, height});
  EXPECT_EQ(windowRegionOf(where, region, width, height), (PixelRegion{680, 380, 20, 20}));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool inside = x >= 680 && y >= 380;
      ASSERT_EQ(pixels[y * width + x], inside ? 7u : 0u) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace dq

#else
TEST(WindowFrame, BuiltWithoutTheWindow) {
  GTEST_SKIP() << "built without SDL2";
}
#endif
