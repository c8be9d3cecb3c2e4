// Bytes and time of the terminal pictures: a whole graph frame, and the update after one
// step of a cursor (its line and its level marker taken off and put back one point on,
// four exclusive-or puts), for each encoder and a few terminal cell sizes.
// Counters: bytes = what goes to the terminal; of_full = bytes / the same encoder's frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/graphics_surface.h"
#include "platform/pictures/cell_picture.h"
#include "platform/pictures/kitty_encoder.h"
#include "platform/pictures/picture_scaling.h"
#include "platform/pictures/sixel_encoder.h"
#include "platform/text/utf8.h"

namespace dq {
namespace {

double sample(int i) {
  return 255.5 + 200.0 * std::sin(i * 6.2831853 / 128.0) * std::exp(-i / 600.0) +
         9.0 * std::sin(i * 1.7);
}

Image dashedLine(int width, int height, std::uint16_t style, std::uint8_t colour) {
  Image image{width, height, {}};
  for (int i = 0; i < width * height; ++i) {
    image.pixels.push_back(((style >> (15 - i % 16)) & 1) ? colour : 0);
  }
  return image;
}

// A graph as the program draws it: border, level and time ticks, labels, the trace as
// vectors, and the two cursors (dashed lines and level markers) put by exclusive-or.
struct Scene {
  std::unique_ptr<ScreenModel> before = std::make_unique<ScreenModel>();
  std::unique_ptr<ScreenModel> after;
};

void putCursor(GraphicsSurface& g, int index, const Image& line, const Image& marker) {
  xorImage(g, line, index, 5);
  xorImage(g, marker, 5, sample(index));
}

Scene makeScene() {
  Scene scene;
  ScreenModel& s = *scene.before;
  setGraphicsMode(s);
  GraphicsSurface g(s);
  setViewport(g, 70, 35, 570, 315, 1);
  setWorldWindow(g, 0, -3, 511, 514);
  for (int i = 0; i <= 5; ++i) {
    drawLine(g, 0, i * 102.2, 5, i * 102.2, 14);
    drawLine(g, 506, i * 102.2, 511, i * 102.2, 14);
    drawLine(g, i * 100.0, 0, i * 100.0, 5.11, 2);
    drawLine(g, i * 100.0, 505.89, i * 100.0, 511, 2);
  }
  setColour(g, 14);
  plotPoint(g, 0, sample(0));
  for (int i = 1; i < 512; ++i) lineTo(g, i, sample(i));
  for (int i = 0; i <= 5; ++i) {
    locateCursor(s, 23 - i * 4, 2);
    putText(s, std::to_string(i * 200) + "mV");
    setColour(g, 2);
    locateCursor(s, 24, 8 + i * 12);
    putText(s, std::to_string(i * 100) + "us");
    setColour(g, 14);
  }
  const Image line1 = dashedLine(1, 272, 0xF0F0, 2);
  const Image line2 = dashedLine(1, 272, 0x0F0F, 2);
  const Image marker1 = dashedLine(491, 1, 0xF000, 4);
  const Image marker2 = dashedLine(491, 1, 0x00F0, 6);
  putCursor(g, 100, line1, marker1);
  putCursor(g, 400, line2, marker2);

  scene.after = std::make_unique<ScreenModel>(s);
  GraphicsSurface moved(*scene.after);
  moved.viewLeft = g.viewLeft, moved.viewTop = g.viewTop;
  moved.viewRight = g.viewRight, moved.viewBottom = g.viewBottom;
  setWorldWindow(moved, 0, -3, 511, 514);
  putCursor(moved, 100, line1, marker1);  // off at the old place
  putCursor(moved, 101, line1, marker1);  // on at the next point
  return scene;
}

const Scene& scene() {
  static const Scene kScene = makeScene();
  return kScene;
}

CellSize cellSizeOf(const benchmark::State& state) {
  return CellSize{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
}

// A cursor move to the patch's first cell: ESC [ row ; column H.
std::size_t cursorMoveBytes(const CellRect& r) {
  return std::string("\x1b[" + std::to_string(r.row + 1) + ";" + std::to_string(r.column + 1) + "H")
      .size();
}

void report(benchmark::State& state, std::size_t bytes, std::size_t fullBytes) {
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["of_full"] = static_cast<double>(bytes) / static_cast<double>(fullBytes);
}

std::size_t sixelFull(CellSize cell) {
  return cursorMoveBytes(kAllCells) +
         sixelPatch(scene().before->pixels, nullptr, cell, kAllCells).bytes.size();
}

void BM_SixelFrame(benchmark::State& state) {
  const CellSize cell = cellSizeOf(state);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const SixelPatch patch = sixelPatch(scene().before->pixels, nullptr, cell, kAllCells);
    bytes = cursorMoveBytes(kAllCells) + patch.bytes.size();
    benchmark::DoNotOptimize(patch.bytes.data());
  }
  report(state, bytes, bytes);
}

// Whole cells of every changed rectangle (pixels = false), or only the changed pixels.
void sixelCursorMove(benchmark::State& state, bool onlyChangedPixels) {
  const CellSize cell = cellSizeOf(state);
  const Framebuffer& before = scene().before->pixels;
  const Framebuffer& after = scene().after->pixels;
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const CellRect& r : changedCellRects(before, after)) {
      const SixelPatch patch = sixelPatch(after, onlyChangedPixels ? &before : nullptr, cell, r);
      if (!patch.bytes.empty()) bytes += cursorMoveBytes(r) + patch.bytes.size();
    }
  }
  report(state, bytes, sixelFull(cell));
}
void BM_SixelCursorMoveCells(benchmark::State& state) {
  sixelCursorMove(state, false);
}
void BM_SixelCursorMovePixels(benchmark::State& state) {
  sixelCursorMove(state, true);
}

std::size_t kittyFull(CellSize cell) {
  return cursorMoveBytes(kAllCells) +
         kittyShowFramebuffer(scene().before->pixels, cell, KittyPicture{}).size();
}

void BM_KittyFrame(benchmark::State& state) {
  const CellSize cell = cellSizeOf(state);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = kittyShowFramebuffer(scene().before->pixels, cell, KittyPicture{});
    bytes = cursorMoveBytes(kAllCells) + out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, bytes, bytes);
}

void BM_KittyCursorMove(benchmark::State& state) {
  const CellSize cell = cellSizeOf(state);
  const Framebuffer& before = scene().before->pixels;
  const Framebuffer& after = scene().after->pixels;
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const CellRect& r : changedCellRects(before, after)) {
      bytes += kittyEditCells(before, after, cell, r, KittyPicture{}).size();
    }
  }
  report(state, bytes, kittyFull(cell));
}

// Characters as a presenter writes them: a cursor move per row of a rectangle, a colour
// change (ESC [ 9 x m, 5 bytes) where the colour changes, the UTF-8 glyph.
std::size_t cellBytes(const Framebuffer& fb, const CellRect& r) {
  std::size_t bytes = 0;
  std::string glyph;
  int colour = -1;
  const std::vector<PictureCell> cells = cellPicture(fb, r);
  for (int row = 0; row < r.rows; ++row) {
    bytes += cursorMoveBytes(CellRect{r.column, r.row + row, 1, 1});
    for (int column = 0; column < r.columns; ++column) {
      const PictureCell& c = cells[static_cast<std::size_t>(row) * r.columns + column];
      if (c.colour != colour && c.glyph != U' ') {
        bytes += 5;
        colour = c.colour;
      }
      glyph.clear();
      appendUtf8(glyph, c.glyph);
      bytes += glyph.size();
    }
  }
  return bytes;
}

void BM_CellsFrame(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) bytes = cellBytes(scene().before->pixels, kAllCells);
  report(state, bytes, bytes);
}

void BM_CellsCursorMove(benchmark::State& state) {
  const Framebuffer& before = scene().before->pixels;
  const Framebuffer& after = scene().after->pixels;
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const CellRect& r : changedCellRects(before, after)) bytes += cellBytes(after, r);
  }
  report(state, bytes, cellBytes(before, kAllCells));
}

void cellSizes(benchmark::internal::Benchmark* b) {
  b->Args({8, 14})->Args({8, 17})->Args({10, 20})->Args({7, 13});
}

BENCHMARK(BM_SixelFrame)->Apply(cellSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SixelCursorMoveCells)->Apply(cellSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SixelCursorMovePixels)->Apply(cellSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KittyFrame)->Apply(cellSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KittyCursorMove)->Apply(cellSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CellsFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CellsCursorMove)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dq

BENCHMARK_MAIN();
