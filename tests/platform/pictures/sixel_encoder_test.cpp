/*
 * Checks the encoder's bytes by drawing them. Each picture test makes an image or framebuffer with
 * a known pattern, encodes it, runs the bytes through decodeSixel onto a canvas of colour numbers
 * and compares that canvas with the source, so the tests hold for a different but equivalent
 * encoding. The decoder gives nothing for a stream it can't follow, so tests assert on its result
 * before looking inside. The patch tests take their expected pixels from the whole scaled screen,
 * cropped to the patch's rectangle.
 */
#include "platform/pictures/sixel_encoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>

#include "platform/palette.h"

namespace dq {
namespace {

// A small sixel decoder after the VT340 rules: enough to check what the encoder writes.
struct DecodedSixel {
  std::string introducer;  // the DCS parameters before 'q'
  int declaredWidth = -1;
  int declaredHeight = -1;
  std::array<std::optional<std::array<int, 3>>, 256> registers{};  // RGB percent
  // The pixels written, -1 where none was; the canvas reaches 12 rows and columns past the
  // declared size, so that writes out of bounds show.
  int canvasWidth = 0;
  int canvasHeight = 0;
  std::vector<int> canvas;
  int at(int x, int y) const { return canvas[static_cast<std::size_t>(y) * canvasWidth + x]; }
};

// Stricter than a terminal: a character outside the subset handled here, a missing separator or a
// number out of range gives nullopt, not a partly drawn picture.
std::optional<DecodedSixel> decodeSixel(const std::string& bytes) {
  DecodedSixel d;
  if (bytes.rfind("\x1bP", 0) != 0) return std::nullopt;
  // Four bytes is the shortest stream in which the two-byte introducer and the two-byte terminator
  // don't overlap.
  if (bytes.size() < 4 || bytes.compare(bytes.size() - 2, 2, "\x1b\\") != 0) return std::nullopt;
  std::size_t i = 2;
  while (i < bytes.size() && bytes[i] != 'q') d.introducer += bytes[i++];
  if (i == bytes.size()) return std::nullopt;
  ++i;
  // The terminator lies beyond end, so neither readNumber nor the main loop takes its ESC for
  // picture data.
  const std::size_t end = bytes.size() - 2;
  auto readNumber = [&]() -> int {
    int v = 0;
    bool any = false;
    while (i < end && std::isdigit(static_cast<unsigned char>(bytes[i]))) {
      v = v * 10 + (bytes[i++] - '0');
      any = true;
    }
    // -1 tells a missing number from a written 0, so the range checks below refuse a bare "#" or
    // "!".
    return any ? v : -1;
  };
  int x = 0, y = 0, colour = 0;
  auto draw = [&](char sixel, int n) -> bool {
    if (d.canvas.empty()) return false;  // raster attributes come first here
    // Drawing in a register that was not defined earlier in the stream fails, register 0 included,
    // although it is the one selected at the start.
    if (!d.registers[colour]) return false;
    // The six low bits are a column of six pixels, bit 0 on top: '?' gives 0 and draws nothing,
    // '@' gives 1 and draws the top row, '~' gives 63 and draws all six.
    const int bits = sixel - 0x3F;
    for (int k = 0; k < n; ++k, ++x) {
      for (int b = 0; b < 6; ++b) {
        // A clear bit leaves the pixel as an earlier colour drew it, while x still moves on. That
        // is how several colours share one band.
        if (!(bits & (1 << b))) continue;
        if (x >= d.canvasWidth || y + b >= d.canvasHeight) return false;
        d.canvas[static_cast<std::size_t>(y + b) * d.canvasWidth + x] = colour;
      }
    }
    return true;
  };
  while (i < end) {
    const char c = bytes[i++];
    if (c == '"') {
      const int pan = readNumber();
      if (bytes[i++] != ';') return std::nullopt;
      const int pad = readNumber();
      if (bytes[i++] != ';') return std::nullopt;
      d.declaredWidth = readNumber();
      if (bytes[i++] != ';') return std::nullopt;
      d.declaredHeight = readNumber();
      if (pan != 1 || pad != 1 || d.declaredWidth < 0 || d.declaredHeight < 0) return std::nullopt;
      // For a 7x5 picture the canvas is 19x17. A stray pixel within that margin is kept for
      // expectDrawsExactly to report; one further out makes draw fail.
      d.canvasWidth = d.declaredWidth + 12;
      d.canvasHeight = d.declaredHeight + 12;
      d.canvas.assign(static_cast<std::size_t>(d.canvasWidth) * d.canvasHeight, -1);
    } else if (c == '#') {
      const int n = readNumber();
      if (n < 0 || n > 255) return std::nullopt;
      // "#6" only selects register 6; "#6;2;67;33;0" defines it and selects it too. The 2 stands
      // for RGB, the one colour system accepted here.
      if (i < end && bytes[i] == ';') {
        ++i;
        if (readNumber() != 2) return std::nullopt;
        std::array<int, 3> rgb{};
        for (int& channel : rgb) {
          if (bytes[i++] != ';') return std::nullopt;
          channel = readNumber();
          if (channel < 0 || channel > 100) return std::nullopt;
        }
        d.registers[n] = rgb;
      }
      colour = n;
    } else if (c == '!') {
      const int n = readNumber();
      if (n < 1 || i >= end || bytes[i] < 0x3F || bytes[i] > 0x7E) return std::nullopt;
      if (!draw(bytes[i++], n)) return std::nullopt;
    } else if (c == '$') {
      // Back to the left edge of the same band, so that the next colour can be laid over it; '-'
      // below goes on to the next six rows.
      x = 0;
    } else if (c == '-') {
      x = 0;
      y += 6;
    } else if (c >= 0x3F && c <= 0x7E) {
      if (!draw(c, 1)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return d;
}

// Colours 0 to 15 that change along both axes, so swapped or shifted pixels show. At (7, 2) the
// sum is 2 + 10 + 2, colour 14.
IndexedImage patternImage(int width, int height) {
  IndexedImage image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.pixels.push_back(static_cast<std::uint8_t>((x / 3 + y * 5 + (x * y) / 7) % 16));
    }
  }
  return image;
}

std::array<int, 3> percentOf(const Rgb& c) {
  // Adding 127 before dividing by 255 rounds to the nearest percent: 170 gives 17127 / 255 = 67,
  // where plain division would give 66.
  auto p = [](int v) { return (v * 100 + 127) / 255; };
  return {p(c.r), p(c.g), p(c.b)};
}

// Every pixel written with its own colour and nothing written outside the image.
void expectDrawsExactly(const DecodedSixel& d, const IndexedImage& image) {
  // A failed ASSERT leaves only this helper; the calling test runs on with its next statement.
  ASSERT_EQ(d.declaredWidth, image.width);
  ASSERT_EQ(d.declaredHeight, image.height);
  for (int y = 0; y < d.canvasHeight; ++y) {
    for (int x = 0; x < d.canvasWidth; ++x) {
      const bool inside = x < image.width && y < image.height;
      ASSERT_EQ(d.at(x, y), inside ? image.at(x, y) : -1) << x << "," << y;
    }
  }
}

TEST(SixelEncoder, PicturesOfAnySizeDecodeToTheirOwnPixels) {
  // Heights on both sides of the six-row band: 6 fills one exactly, 17 leaves a last band of five
  // rows, 1 and 5 never fill one.
  const std::pair<int, int> sizes[] = {{1, 1}, {7, 5}, {8, 14}, {13, 17}, {10, 6}, {64, 61}};
  for (auto [w, h] : sizes) {
    const IndexedImage image = patternImage(w, h);
    const std::string bytes = encodeSixel(image);
    const auto decoded = decodeSixel(bytes);
    ASSERT_TRUE(decoded) << w << "x" << h;
    EXPECT_EQ(decoded->introducer, "0;1;0");  // pixels not written stay as they are
    expectDrawsExactly(*decoded, image);
  }
}

TEST(SixelEncoder, DefinesThePaletteColoursUsedAndNoOthers) {
  IndexedImage image{20, 9, std::vector<std::uint8_t>(180, 0)};
  // With 20 pixels to a row, index 5 is (5, 0) and index 100 is (0, 5): both lie in the first
  // band, and the second holds colour 0 alone.
  image.pixels[5] = 14;
  image.pixels[100] = 6;
  const auto decoded = decodeSixel(encodeSixel(image));
  ASSERT_TRUE(decoded);
  for (int c = 0; c < 16; ++c) {
    if (c == 0 || c == 6 || c == 14) {
      ASSERT_TRUE(decoded->registers[c]) << c;
      EXPECT_EQ(*decoded->registers[c], percentOf(kPalette[c])) << c;
    } else {
      EXPECT_FALSE(decoded->registers[c]) << c;
    }
  }
  const auto all = decodeSixel(encodeSixel(patternImage(40, 12)));
  ASSERT_TRUE(all);
  EXPECT_EQ(*all->registers[6], (std::array<int, 3>{67, 33, 0}));  // brown
  EXPECT_EQ(*all->registers[9], (std::array<int, 3>{33, 33, 100}));
}

TEST(SixelEncoder, RunsAreCompressed) {
  // A black 640x350 picture with one yellow line: a few bytes per band.
  IndexedImage image{640, 350, std::vector<std::uint8_t>(640 * 350, 0)};
  for (int x = 70; x <= 570; ++x) image.pixels[175 * 640 + x] = 14;
  const std::string bytes = encodeSixel(image);
  // Six black rows of 640 pixels as one run. The 350 rows make 59 bands, so the limit of 700 bytes
  // leaves fewer than 12 for each.
  EXPECT_NE(bytes.find("#0!640~"), std::string::npos);
  EXPECT_LT(bytes.size(), 700u);
  const auto decoded = decodeSixel(bytes);
  ASSERT_TRUE(decoded);
  expectDrawsExactly(*decoded, image);
}

TEST(SixelEncoder, WithAPreviousImageWritesOnlyThePixelsThatDiffer) {
  const IndexedImage before = patternImage(24, 28);
  IndexedImage after = before;
  const std::pair<int, int> changed[] = {{0, 0}, {23, 27}, {5, 6}, {5, 7}, {12, 13}};
  // Flipping bits 0 and 3 always changes the colour and keeps it below 16. The places include both
  // corners, two pixels in one column of a band, and the last band, which has only four rows.
  for (auto [x, y] : changed) after.pixels[y * 24 + x] ^= 9;
  const auto decoded = decodeSixel(encodeSixel(after, &before));
  ASSERT_TRUE(decoded);
  int written = 0;
  for (int y = 0; y < decoded->canvasHeight; ++y) {
    for (int x = 0; x < decoded->canvasWidth; ++x) {
      if (decoded->at(x, y) < 0) continue;
      ++written;
      ASSERT_TRUE(x < 24 && y < 28);
      EXPECT_NE(before.at(x, y), after.at(x, y)) << x << "," << y;
      EXPECT_EQ(decoded->at(x, y), after.at(x, y));
    }
  }
  // The loop proves that what was written had changed; the count proves that no change was left
  // out.
  EXPECT_EQ(written, 5);
}

TEST(SixelEncoder, BandedHeightIsWholeBands) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 6}, {6, 6}, {7, 12}, {14, 18}, {350, 354}};
  for (auto [h, banded] : cases) EXPECT_EQ(sixelBandedHeight(h), banded) << h;
}

TEST(SixelEncoder, PatchesStayOffTheTerminalsLastLine) {
  struct Case {
    CellRect cells;
    int terminalRows, graphTop;
    CellRect kept;
  };
  // The kept rows end above terminal line terminalRows - 1, counted from graphTop. With 30 lines
  // and graphTop 6, 30 - 1 - 6 = 23 rows stay; with 40 and 14 there is room for 25, so nothing is
  // cut.
  const Case cases[] = {
      {kAllCells, 25, 0, {0, 0, 80, 24}},    {kAllCells, 26, 0, kAllCells},
      {kAllCells, 40, 14, kAllCells},        {kAllCells, 40, 15, {0, 0, 80, 24}},
      {kAllCells, 30, 6, {0, 0, 80, 23}},    {{3, 24, 5, 1}, 25, 0, {3, 24, 5, 0}},
      {{3, 20, 5, 3}, 25, 0, {3, 20, 5, 3}}, {{3, 20, 5, 5}, 25, 0, {3, 20, 5, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sixelCellsOffLastLine(c.cells, c.terminalRows, c.graphTop), c.kept)
        << c.cells.row << "+" << c.cells.rows << " on " << c.terminalRows;
  }
  // Cells cut down to zero rows must give an empty patch, even with no previous framebuffer to
  // compare with.
  EXPECT_TRUE(sixelPatch(Framebuffer{}, nullptr, CellSize{}, CellRect{3, 24, 5, 0}).bytes.empty());
}

std::unique_ptr<Framebuffer> patternFramebuffer() {
  auto fb = std::make_unique<Framebuffer>();
  for (int i = 0; i < kPixelWidth * kPixelHeight; ++i) {
    (*fb)[i] = static_cast<std::uint8_t>((i % 640 / 5 + i / 640 * 3) % 16);
  }
  return fb;
}

IndexedImage cropTo(const IndexedImage& whole, PixelRect r) {
  IndexedImage out{r.width, r.height, {}};
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) out.pixels.push_back(whole.at(x, y));
  }
  return out;
}

TEST(SixelPatch, CoversItsCellsOrWholeBandsWithTheTruePixelsBelow) {
  auto fb = patternFramebuffer();
  struct Case {
    CellSize cell;
    CellRect cells;
    SixelRows rows;
    PixelRect pixels;
  };
  // A 14-pixel cell grows to 18 rows in whole bands, four of them from the cells below. At the
  // bottom of the screen there is nothing to grow into: row 24 of 20-pixel cells starts at 480 and
  // stops at 500, so it keeps 20 rows.
  const Case cases[] = {
      {{8, 14}, {10, 3, 2, 1}, SixelRows::exact, {80, 42, 16, 14}},
      {{8, 14}, {10, 3, 2, 1}, SixelRows::wholeBands, {80, 42, 16, 18}},
      {{10, 20}, {0, 24, 80, 1}, SixelRows::wholeBands, {0, 480, 800, 20}},  // last row
      {{9, 17}, {79, 23, 5, 5}, SixelRows::wholeBands, {711, 391, 9, 34}},   // clipped
      {{9, 17}, {3, 5, 1, 2}, SixelRows::wholeBands, {27, 85, 9, 36}},
  };
  for (const Case& c : cases) {
    const SixelPatch patch = sixelPatch(*fb, nullptr, c.cell, c.cells, c.rows);
    EXPECT_EQ(patch.pixels, c.pixels) << c.cells.column << "," << c.cells.row;
    // The reported cells are the requested ones after clipping; the rows added to fill a band
    // don't count.
    EXPECT_EQ(patch.cells, clipCells(c.cells));
    const auto decoded = decodeSixel(patch.bytes);
    ASSERT_TRUE(decoded);
    expectDrawsExactly(*decoded, cropTo(scaleCells(*fb, c.cell, kAllCells), c.pixels));
  }
}

TEST(SixelPatch, AgainstThePreviousFramebufferSendsOnlyChanges) {
  auto before = patternFramebuffer();
  auto after = patternFramebuffer();
  const CellRect cells{37, 2, 1, 21};
  // Equal framebuffers give no bytes at all, not an empty picture.
  EXPECT_TRUE(sixelPatch(*after, before.get(), CellSize{10, 20}, cells).bytes.empty());
  (*after)[100 * kPixelWidth + 300] ^= 3;
  // Cells 8 wide keep the framebuffer's 640 columns, so one changed pixel stays one. Pixel (300,
  // 100) is in cell column 37, row 7, and lands at (4, 72) in the patch.
  const SixelPatch patch = sixelPatch(*after, before.get(), CellSize{8, 14}, cells);
  const auto decoded = decodeSixel(patch.bytes);
  ASSERT_TRUE(decoded);
  int written = 0;
  for (int v : decoded->canvas) written += v >= 0;
  EXPECT_EQ(written, 1);
  EXPECT_EQ(decoded->at(300 - 37 * 8, 100 - 2 * 14), (*after)[100 * kPixelWidth + 300]);
}

}  // namespace
}  // namespace dq
