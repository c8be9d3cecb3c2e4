#pragma once
// The window's picture: the 640x350 screen at the largest whole-number scale that fits the
// window, centred, the rest black; the text cursor as an underline in its cell. Painting
// works on 32-bit pixels in whatever colour layout the caller mapped the palette into.
#include <array>
#include <cstdint>
#include <optional>

#include "platform/screen_model.h"

namespace dq {

// Where the picture lies in a window of the given size (pixels): its top left corner and
// its scale. The scale is at least 1 (a smaller window shows the top left part).
struct PictureRect {
  int x = 0;
  int y = 0;
  int scale = 1;
  bool operator==(const PictureRect&) const = default;
};
PictureRect pictureRectFor(int outputWidth, int outputHeight);

// The scale the window opens at: 2, or 1 when twice the screen would not fit the desktop's
// usable area (width x height pixels; 0 or less when unknown).
int openingScale(int usableWidth, int usableHeight);

// A rectangle of picture pixels (within the 640x350 screen).
struct PixelRegion {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRegion&) const = default;
};
inline constexpr PixelRegion kWholeScreen{0, 0, kPixelWidth, kPixelHeight};

// The pixel lines of a cell that the text cursor covers (an underline, as on the PC).
inline constexpr int kCursorFirstLine = 11;
inline constexpr int kCursorLastLine = 12;

// The underline of the text cursor while a line is typed; nothing otherwise. A pending
// wrap (cursor after column 80) shows at the start of the next row, or at column 80 on
// the last row.
std::optional<PixelRegion> cursorUnderline(const ScreenModel& screen);
// The colour number the cursor is drawn in.
std::uint8_t cursorColour(const ScreenModel& screen);

// Pixels to paint into: width x height pixels, rows pitchPixels apart.
struct PixelTarget {
  std::uint32_t* pixels = nullptr;
  int pitchPixels = 0;
  int width = 0;
  int height = 0;
};

// Paints a region of the screen's palette indices (640x350, rows from the top), each
// picture pixel as a scale x scale block, clipped to the target.
void paintIndices(const std::uint8_t* indices, const std::array<std::uint32_t, 16>& colours,
                  PictureRect where, PixelRegion region, PixelTarget target);
// Paints a region of the picture in one colour.
void paintSolid(std::uint32_t colour, PictureRect where, PixelRegion region, PixelTarget target);

// The region in window pixels that a picture region covers, clipped to the target.
PixelRegion windowRegionOf(PictureRect where, PixelRegion region, int targetWidth,
                           int targetHeight);

}  // namespace dq
