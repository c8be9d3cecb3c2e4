#pragma once
// Drawing on the 640x350 framebuffer of the screen model: a viewport with a border that
// clips every drawing operation, a world coordinate window mapped onto it, dashed lines,
// points with a pen position, and rectangular images put back by exclusive-or.
// The current colour is the screen's text colour (screen.colour), so that text written
// with the console operations on the graphics screen takes the same colour.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/screen_model.h"

namespace dq {

struct PixelPoint {
  int x = 0;  // offset from the viewport's left edge
  int y = 0;  // offset from the viewport's top edge
  bool operator==(const PixelPoint&) const = default;
};

// A rectangle of palette indices, rows from top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t at(int x, int y) const { return pixels[y * width + x]; }
};

struct GraphicsSurface {
  explicit GraphicsSurface(ScreenModel& target) : screen(target) {}
  ScreenModel& screen;
  // The viewport in screen pixels, both ends included.
  int viewLeft = 0;
  int viewTop = 0;
  int viewRight = kPixelWidth - 1;
  int viewBottom = kPixelHeight - 1;
  // World coordinates of the viewport's edges; y grows upward.
  double worldLeft = 0;
  double worldRight = kPixelWidth - 1;
  double worldBottom = kPixelHeight - 1;
  double worldTop = 0;
  PixelPoint pen;
};

// Sets the viewport (screen pixels, both ends included) and draws a one-pixel border in
// borderColour just outside it (where it falls on the screen). The world window becomes
// the viewport's own pixel offsets until setWorldWindow.
void setViewport(GraphicsSurface& surface, int left, int top, int right, int bottom,
                 std::uint8_t borderColour);
void setWorldWindow(GraphicsSurface& surface, double left, double bottom, double right, double top);
// Pixel offset inside the viewport of a world x or y: the nearest integer of the scaled
// distance from the left (top) edge, halves to the even neighbour. Far-away values are
// limited to a range that no drawing reaches.
int worldToPixelX(const GraphicsSurface& surface, double x);
int worldToPixelY(const GraphicsSurface& surface, double y);
PixelPoint worldToPixel(const GraphicsSurface& surface, double x, double y);

// Fills the viewport with colour 0; the border and everything outside stay.
void clearViewport(GraphicsSurface& surface);
// The current colour of lines, points and text.
void setColour(GraphicsSurface& surface, std::uint8_t colour);

// A line between two world points, clipped to the viewport. Bit 15 of dashStyle decides
// the first pixel, the next lower bit the next, repeating every 16 pixels; a set bit draws
// in the colour, a clear bit leaves the pixel. The line is traced from the point with the
// smaller pixel x; a vertical line from its first point. Without a colour: the current one.
void drawLine(GraphicsSurface& surface, double x1, double y1, double x2, double y2,
              std::optional<std::uint8_t> colour = std::nullopt, std::uint16_t dashStyle = 0xFFFF);
// Sets one pixel in the current colour (when inside) and makes it the pen position.
void plotPoint(GraphicsSurface& surface, double x, double y);
// A solid line in the current colour from the pen position to the point, which becomes
// the pen position.
void lineTo(GraphicsSurface& surface, double x, double y);

// Copies the pixels of the rectangle between two world corners; pixels outside the
// viewport read as 0.
Image captureImage(const GraphicsSurface& surface, double x1, double y1, double x2, double y2);
// Exclusive-or of the image into the screen, its lower-left pixel at the world point.
// Only the part inside the viewport is put, so putting the same image at the same point
// twice always restores the screen.
void xorImage(GraphicsSurface& surface, const Image& image, double x, double y);

}  // namespace dq
