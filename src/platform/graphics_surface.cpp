/*
 * Maps world coordinates to pixel offsets within a viewport and draws lines, points and images
 * from them into the screen model it shares with its caller. Drawing calls convert through
 * worldToPixel first and then work in integers; lines pass through drawPixelLine to tracePixels,
 * which clips them. setViewport resets both the world window and the pen, so a caller's
 * setWorldWindow has to come after it. An operation that writes pixels raises screen.version once
 * per call, even when clipping leaves nothing to draw.
 */
#include "platform/graphics_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dq {
namespace {

// Pixel offsets are kept within this range so that far-away world points (samples far
// outside the shown count range) neither overflow nor cost time; no line between such
// points can reach the viewport through a different pixel.
constexpr double kPixelLimit = 1 << 20;

int nearestPixel(double offset) {
  // A NaN passes through std::clamp unchanged and converting it to int is undefined, so it becomes
  // an offset far beyond the viewport.
  if (std::isnan(offset)) return static_cast<int>(kPixelLimit);
  // nearbyint rounds in the default mode: to the nearest integer, halves to even.
  return static_cast<int>(std::nearbyint(std::clamp(offset, -kPixelLimit, kPixelLimit)));
}

int viewWidth(const GraphicsSurface& s) {
  return s.viewRight - s.viewLeft + 1;
}
int viewHeight(const GraphicsSurface& s) {
  return s.viewBottom - s.viewTop + 1;
}

bool inside(const GraphicsSurface& s, int x, int y) {
  return x >= 0 && y >= 0 && x < viewWidth(s) && y < viewHeight(s);
}

// Leaves the version alone; the caller raises it once for the whole shape.
void setPixel(GraphicsSurface& s, int x, int y, std::uint8_t colour) {
  if (inside(s, x, y)) s.screen.pixel(s.viewLeft + x, s.viewTop + y) = colour;
}

// Traces a line of viewport pixel offsets. a is the first pixel, which takes bit 15 of
// the style. One pixel per step along the longer axis; the shorter axis follows the
// nearest pixel of the ideal line (halves away from the start).
void tracePixels(GraphicsSurface& s, PixelPoint a, PixelPoint b, std::uint8_t colour,
                 std::uint16_t style) {
  // Offsets reach 2^20 either way, so a difference can be 2^21 and 2 * i * minor about 2^43, too
  // large for a 32-bit int.
  const long long dx = static_cast<long long>(b.x) - a.x;
  const long long dy = static_cast<long long>(b.y) - a.y;
  const long long adx = std::llabs(dx);
  const long long ady = std::llabs(dy);
  const int sx = dx < 0 ? -1 : 1;
  const int sy = dy < 0 ? -1 : 1;
  const bool xMajor = adx >= ady;
  const long long steps = xMajor ? adx : ady;
  const long long major = xMajor ? adx : ady;
  const long long minor = xMajor ? ady : adx;
  const int majorStart = xMajor ? a.x : a.y;
  const int majorSign = xMajor ? sx : sy;
  const int majorSize = xMajor ? viewWidth(s) : viewHeight(s);

  // Steps whose major coordinate lies inside the viewport: majorStart + sign * i in
  // [0, majorSize - 1].
  long long first = 0;
  long long last = steps;
  // Bounding the steps keeps the cost to the viewport's size: with majorStart -5 and majorSize 10,
  // i runs from 5 to at most 14. A line wholly to one side gets first > last and draws nothing.
  if (majorSign > 0) {
    first = std::max(first, -static_cast<long long>(majorStart));
    last = std::min(last, static_cast<long long>(majorSize - 1 - majorStart));
  } else {
    // Reached only by steep lines going up, since drawPixelLine never passes a decreasing x. From
    // 12 with size 10, step 3 is at 9 and step 12 at 0.
    first = std::max(first, static_cast<long long>(majorStart - (majorSize - 1)));
    last = std::min(last, static_cast<long long>(majorStart));
  }
  for (long long i = first; i <= last; ++i) {
    // i counts from a and not from the first visible step, so clipping does not shift the dashes.
    if (!((style >> (15 - (i & 15))) & 1)) continue;
    // Integer rounding of i * minor / major: for major 4 and minor 2, steps 0 to 4 give 0, 1, 1,
    // 2, 2. A line of one point has major 0 and must not divide.
    const long long offset = major == 0 ? 0 : (2 * i * minor + major) / (2 * major);
    const long long px = xMajor ? a.x + sx * i : a.x + sx * offset;
    const long long py = xMajor ? a.y + sy * offset : a.y + sy * i;
    setPixel(s, static_cast<int>(px), static_cast<int>(py), colour);
  }
  ++s.screen.version;
}

// Halves round away from the start, so a fixed starting end gives a slanted line the same pixels
// whichever way it is drawn. The points are copies, so the swap does not reach the caller's pen.
void drawPixelLine(GraphicsSurface& s, PixelPoint a, PixelPoint b, std::uint8_t colour,
                   std::uint16_t style) {
  // Traced from the smaller x; a vertical line from its first point.
  if (b.x < a.x) std::swap(a, b);
  tracePixels(s, a, b, colour, style);
}

}  // namespace

void setViewport(GraphicsSurface& surface, int left, int top, int right, int bottom,
                 std::uint8_t borderColour) {
  // The corners may come in either order; after this left <= right and top <= bottom, which the
  // width and height rely on.
  surface.viewLeft = std::clamp(std::min(left, right), 0, kPixelWidth - 1);
  surface.viewRight = std::clamp(std::max(left, right), 0, kPixelWidth - 1);
  surface.viewTop = std::clamp(std::min(top, bottom), 0, kPixelHeight - 1);
  surface.viewBottom = std::clamp(std::max(top, bottom), 0, kPixelHeight - 1);
  surface.worldLeft = 0;
  surface.worldRight = viewWidth(surface) - 1;
  // Top 0 above a larger bottom makes y grow downward here: at height 100, y 10 gives (0 - 10) *
  // 99 / -99 = 10.
  surface.worldTop = 0;
  surface.worldBottom = viewHeight(surface) - 1;
  surface.pen = {};

  ScreenModel& screen = surface.screen;
  auto border = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < kPixelWidth && y < kPixelHeight) screen.pixel(x, y) = borderColour;
  };
  const int x0 = surface.viewLeft - 1;
  const int x1 = surface.viewRight + 1;
  const int y0 = surface.viewTop - 1;
  const int y1 = surface.viewBottom + 1;
  for (int x = x0; x <= x1; ++x) {
    border(x, y0);
    border(x, y1);
  }
  for (int y = y0; y <= y1; ++y) {
    border(x0, y);
    border(x1, y);
  }
  ++screen.version;
}

void setWorldWindow(GraphicsSurface& surface, double left, double bottom, double right,
                    double top) {
  surface.worldLeft = left;
  surface.worldRight = right;
  surface.worldBottom = bottom;
  surface.worldTop = top;
}

int worldToPixelX(const GraphicsSurface& surface, double x) {
  const double span = surface.worldRight - surface.worldLeft;
  if (span == 0) return 0;
  // Scaling by width - 1 puts worldLeft on the first pixel and worldRight on the last.
  return nearestPixel((x - surface.worldLeft) * (viewWidth(surface) - 1) / span);
}

int worldToPixelY(const GraphicsSurface& surface, double y) {
  const double span = surface.worldTop - surface.worldBottom;
  if (span == 0) return 0;
  // Measured down from the top: with world 0 to 100 and height 201, y 75 gives 25 * 200 / 100 =
  // 50.
  return nearestPixel((surface.worldTop - y) * (viewHeight(surface) - 1) / span);
}

PixelPoint worldToPixel(const GraphicsSurface& surface, double x, double y) {
  return {worldToPixelX(surface, x), worldToPixelY(surface, y)};
}

void clearViewport(GraphicsSurface& surface) {
  for (int y = surface.viewTop; y <= surface.viewBottom; ++y) {
    // Filling through a pointer relies on the pixels of a row being adjacent in memory.
    std::fill_n(&surface.screen.pixel(surface.viewLeft, y), viewWidth(surface), std::uint8_t{0});
  }
  ++surface.screen.version;
}

void setColour(GraphicsSurface& surface, std::uint8_t colour) {
  surface.screen.colour = colour;
}

void drawLine(GraphicsSurface& surface, double x1, double y1, double x2, double y2,
              std::optional<std::uint8_t> colour, std::uint16_t dashStyle) {
  drawPixelLine(surface, worldToPixel(surface, x1, y1), worldToPixel(surface, x2, y2),
                colour.value_or(surface.screen.colour), dashStyle);
}

void plotPoint(GraphicsSurface& surface, double x, double y) {
  // The pen moves even when the point is outside, so a following lineTo still enters the viewport
  // at the right place.
  surface.pen = worldToPixel(surface, x, y);
  setPixel(surface, surface.pen.x, surface.pen.y, surface.screen.colour);
  ++surface.screen.version;
}

void lineTo(GraphicsSurface& surface, double x, double y) {
  const PixelPoint to = worldToPixel(surface, x, y);
  drawPixelLine(surface, surface.pen, to, surface.screen.colour, 0xFFFF);
  // Kept in pixels, so a later setWorldWindow does not move the pen.
  surface.pen = to;
}

Image captureImage(const GraphicsSurface& surface, double x1, double y1, double x2, double y2) {
  const PixelPoint a = worldToPixel(surface, x1, y1);
  const PixelPoint b = worldToPixel(surface, x2, y2);
  const int left = std::min(a.x, b.x);
  const int top = std::min(a.y, b.y);
  Image image;
  // Both corners belong to the image: offsets 10 and 14 give width 5, and equal corners one pixel.
  image.width = std::max(a.x, b.x) - left + 1;
  image.height = std::max(a.y, b.y) - top + 1;
  image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  for (int r = 0; r < image.height; ++r) {
    for (int c = 0; c < image.width; ++c) {
      const int x = left + c;
      const int y = top + r;
      if (inside(surface, x, y)) {
        image.pixels[static_cast<std::size_t>(r) * image.width + c] =
            surface.screen.pixel(surface.viewLeft + x, surface.viewTop + y);
      }
    }
  }
  return image;
}

void xorImage(GraphicsSurface& surface, const Image& image, double x, double y) {
  const PixelPoint corner = worldToPixel(surface, x, y);
  const int left = corner.x;
  // The point marks the bottom row: corner.y 20 and height 5 give rows 16 to 20.
  const int top = corner.y - (image.height - 1);
  // Only the rows and columns that fall inside the viewport.
  const int r0 = std::max(0, -top);
  // At top 97 in a viewport 100 high only rows 0 to 2 remain; an empty image leaves no rows.
  const int r1 = std::min(image.height, viewHeight(surface) - top);
  const int c0 = std::max(0, -left);
  const int c1 = std::min(image.width, viewWidth(surface) - left);
  for (int r = r0; r < r1; ++r) {
    const int screenY = surface.viewTop + top + r;
    for (int c = c0; c < c1; ++c) {
      surface.screen.pixel(surface.viewLeft + left + c, screenY) ^= image.at(c, r);
    }
  }
  ++surface.screen.version;
}

}  // namespace dq
