/*
 * Places the emulated screen in a window at a whole-number scale and paints parts of it into a
 * 32-bit pixel buffer. pictureRectFor gives the placement that the painting functions take, and
 * windowRegionOf turns a region in picture pixels into window pixels, cut to the target.
 * paintIndices and paintSolid differ only in where the colour comes from and share one scaling
 * loop. The cursor's region and palette index are worked out separately from the screen model.
 */
#include "platform/window/window_frame.h"

#include <algorithm>
#include <cstring>

namespace dq {

PictureRect pictureRectFor(int outputWidth, int outputHeight) {
  // The tighter direction decides: a window 2.9 pictures wide and 2.4 high gets scale 2. A window
  // smaller than the picture still gets 1, and the offsets then stay at 0, so the right and bottom
  // are cut off.
  const int scale = std::max(1, std::min(outputWidth / kPixelWidth, outputHeight / kPixelHeight));
  PictureRect where;
  where.scale = scale;
  where.x = std::max(0, (outputWidth - kPixelWidth * scale) / 2);
  where.y = std::max(0, (outputHeight - kPixelHeight * scale) / 2);
  return where;
}

int openingScale(int usableWidth, int usableHeight) {
  constexpr int kPreferred = 2;
  // A size of zero or less says nothing about the room there is, so the preferred scale is used.
  if (usableWidth <= 0 || usableHeight <= 0) return kPreferred;
  if (usableWidth < kPixelWidth * kPreferred || usableHeight < kPixelHeight * kPreferred) return 1;
  return kPreferred;
}

std::optional<PixelRegion> cursorUnderline(const ScreenModel& screen) {
  if (!screen.lineEditing) return std::nullopt;
  int row = std::clamp(screen.cursorRow, 1, kRows);
  int column = std::max(screen.cursorColumn, 1);
  // A cursor past the last column shows at the start of the next row: row 3, column 81 becomes row
  // 4, column 1. On the last row it stays in the last column.
  if (column > kColumns) {
    if (row < kRows) {
      ++row;
      column = 1;
    } else {
      column = kColumns;
    }
  }
  // Rows and columns count from 1 and pixels from 0. The last cursor line is included, hence the +
  // 1 in the height.
  return PixelRegion{(column - 1) * kCellWidth, (row - 1) * kCellHeight + kCursorFirstLine,
                     kCellWidth, kCursorLastLine - kCursorFirstLine + 1};
}

// Only the low four bits count, so a colour of 16 is treated as 0 and gives the text colour, as
// every colour does outside graphics mode.
std::uint8_t cursorColour(const ScreenModel& screen) {
  if (screen.mode == ScreenMode::graphics && (screen.colour & 15) != 0) return screen.colour & 15;
  return kTextColour;
}

// With where.x 10 and scale 2, a region at x 5 and 3 wide covers window columns 20 to 25. Both
// edges are clamped before subtracting, so a region wholly outside gets size 0, not a negative
// one.
PixelRegion windowRegionOf(PictureRect where, PixelRegion region, int targetWidth,
                           int targetHeight) {
  const int x0 = std::clamp(where.x + region.x * where.scale, 0, targetWidth);
  const int y0 = std::clamp(where.y + region.y * where.scale, 0, targetHeight);
  const int x1 = std::clamp(where.x + (region.x + region.width) * where.scale, 0, targetWidth);
  const int y1 = std::clamp(where.y + (region.y + region.height) * where.scale, 0, targetHeight);
  return PixelRegion{x0, y0, x1 - x0, y1 - y0};
}

namespace {

// Paints the region, taking each picture pixel's colour from colourAt(x, y).
template <typename ColourAt>
void paintScaled(PictureRect where, PixelRegion region, PixelTarget target, ColourAt colourAt) {
  // Position is clamped before size, because the room left depends on it. This keeps colourAt
  // inside the picture.
  region.x = std::clamp(region.x, 0, kPixelWidth);
  region.y = std::clamp(region.y, 0, kPixelHeight);
  region.width = std::clamp(region.width, 0, kPixelWidth - region.x);
  region.height = std::clamp(region.height, 0, kPixelHeight - region.y);
  const PixelRegion out = windowRegionOf(where, region, target.width, target.height);
  if (out.width <= 0 || out.height <= 0) return;
  const int s = where.scale;
  for (int py = region.y; py < region.y + region.height; ++py) {
    const int wy = where.y + py * s;
    if (wy >= target.height) break;
    if (wy + s <= 0) continue;
    std::uint32_t* firstRow = nullptr;
    for (int dy = 0; dy < s; ++dy) {
      const int y = wy + dy;
      if (y < 0 || y >= target.height) continue;
      // The pitch counts pixels, not bytes; widening y first keeps the product from overflowing
      // int.
      std::uint32_t* line = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitchPixels;
      // Each picture row is painted pixel by pixel once, in its first visible window row, and
      // copied to the others: at scale 3, one painted and two copied. Only the columns of out are
      // copied, so the pixels beside the region stay untouched.
      if (firstRow != nullptr) {
        std::memcpy(line + out.x, firstRow + out.x, sizeof(std::uint32_t) * out.width);
        continue;
      }
      firstRow = line;
      for (int px = region.x; px < region.x + region.width; ++px) {
        const std::uint32_t colour = colourAt(px, py);
        const int wx = where.x + px * s;
        for (int dx = 0; dx < s; ++dx) {
          const int x = wx + dx;
          // A scaled pixel may lie partly beyond the target's edge, so each column is tested by
          // itself.
          if (x >= 0 && x < target.width) line[x] = colour;
        }
      }
    }
  }
}

}  // namespace

void paintIndices(const std::uint8_t* indices, const std::array<std::uint32_t, 16>& colours,
                  PictureRect where, PixelRegion region, PixelTarget target) {
  paintScaled(where, region, target, [&](int x, int y) {
    // The mask keeps the lookup within the 16 colours whatever the index byte holds.
    return colours[indices[static_cast<std::size_t>(y) * kPixelWidth + x] & 15];
  });
}

void paintSolid(std::uint32_t colour, PictureRect where, PixelRegion region, PixelTarget target) {
  paintScaled(where, region, target, [colour](int, int) { return colour; });
}

}  // namespace dq
