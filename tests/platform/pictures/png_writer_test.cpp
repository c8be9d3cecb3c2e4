/*
 * Writes screens as PNG files, reads them back and compares the palette indices, using a temporary
 * directory wherever a test touches the disk. The round trip also looks at the file through
 * libpng's own simplified reader, so that the writer and readIndexedPng cannot share a mistake
 * about the format unnoticed. Further tests cover drawing in text mode, failures and the
 * screenshot name.
 */
#include "platform/pictures/png_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/font8x14.h"

namespace dq {
namespace {

using testing::TempDir;

namespace fs = std::filesystem;

TEST(PngWriter, GraphicsScreenRoundTripsPixelForPixel) {
  auto screen = std::make_unique<ScreenModel>();
  setGraphicsMode(*screen);
  for (int y = 0; y < kPixelHeight; ++y) {
    for (int x = 0; x < kPixelWidth; ++x)
      screen->pixel(x, y) = static_cast<std::uint8_t>((x / 3 + y) % 16);
  }
  TempDir dir;
  const std::string file = (dir.path / "g.png").string();
  std::string error;
  ASSERT_TRUE(writeScreenPng(*screen, file, error)) << error;

  std::vector<std::uint8_t> back;
  ASSERT_TRUE(readIndexedPng(file, back, error)) << error;
  EXPECT_EQ(back, std::vector<std::uint8_t>(screen->pixels.begin(), screen->pixels.end()));

  // An ordinary PNG reader sees a 640x350 picture.
  png_image image{};
  // libpng refuses a png_image whose version is not set. The free below is needed because the
  // pixels are not read here, which would otherwise release the reader.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str()));
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 350u);
  EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP);
  png_image_free(&image);
}

TEST(PngWriter, TextModeIsDrawnFromTheGridWithTheFont) {
  auto screen = std::make_unique<ScreenModel>();
  // Row and column count from 1 here: row 3 starts at pixel row 2 * 14 = 28, column 2 at x = 8.
  screen->at(3, 2).code = 'A';
  screen->pixel(0, 0) = 12;  // the framebuffer is not what text mode shows
  const std::vector<std::uint8_t> picture = renderScreen(*screen);
  EXPECT_EQ(picture[0], 0);
  const Glyph8x14& glyph = kFont8x14['A'];
  int lit = 0;
  for (int dy = 0; dy < 14; ++dy) {
    for (int dx = 0; dx < 8; ++dx) {
      // Bit 7 is the leftmost pixel, so dx = 0 shifts by 7.
      const bool on = (glyph[dy] >> (7 - dx)) & 1;
      const std::uint8_t p = picture[(28 + dy) * kPixelWidth + 8 + dx];
      EXPECT_EQ(p, on ? kTextColour : 0);
      lit += on;
    }
  }
  EXPECT_GT(lit, 10);
}

TEST(PngWriter, FailureLeavesNoFileAndSaysWhy) {
  TempDir dir;
  auto screen = std::make_unique<ScreenModel>();
  std::string error;
  const std::string file = (dir.path / "missing-dir" / "x.png").string();
  EXPECT_FALSE(writeScreenPng(*screen, file, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(file));

  std::vector<std::uint8_t> back;
  const std::string notPng = (dir.path / "bad.png").string();
  std::FILE* f = std::fopen(notPng.c_str(), "w");
  std::fputs("not a picture", f);
  std::fclose(f);
  // The message of the first failure is dropped, or the last check would pass without a new one.
  error.clear();
  EXPECT_FALSE(readIndexedPng(notPng, back, error));
  EXPECT_FALSE(error.empty());
}

TEST(PngWriter, AWriteThatCannotOpenItsPathLeavesWhatWasThere) {
  // Only a file the writer created itself is removed after a failure: here the path
  // names an existing directory, which cannot be opened for writing and must stay.
  TempDir dir;
  const fs::path taken = dir.path / "taken.png";
  fs::create_directory(taken);
  std::string error;
  EXPECT_FALSE(writeIndexedPng(std::vector<std::uint8_t>(640 * 350, 0), taken.string(), error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_directory(taken));
}

TEST(PngWriter, ScreenshotNameCarriesTheLocalDateAndTime) {
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so 2 is March, 03 in the name. With tm_isdst at -1
  // mktime works out summer time itself, and as it takes local time the expected name does not
  // depend on the time zone.
  local.tm_year = 2024 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 7;
  local.tm_min = 8;
  local.tm_sec = 9;
  local.tm_isdst = -1;
  EXPECT_EQ(screenshotFileName(std::mktime(&local)), "dq2270-20240305-070809.png");
}

}  // namespace
}  // namespace dq
