// Build-time tool: draws the program's own graph of a damped sine (trace in vectors, both
// cursors, the plot area's border) into a screen model and writes the plot area, reduced
// to a square of SIZE pixels, as the desktop icon.
//
//   dq2270-icon-gen OUTPUT.png SIZE
#include <png.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "display/graph_preparation.h"
#include "display/graph_screen.h"
#include "platform/palette.h"
#include "program/program_state.h"

namespace {

// Which of the colours in a block of the graph wins its icon pixel: the trace over the
// cursors over the border and the time ticks over the background.
int salience(std::uint8_t colour) {
  switch (colour) {
    case dq::graph_colour::level:
      return 4;
    case dq::graph_colour::cursor1:
    case dq::graph_colour::cursor2:
      return 3;
    case dq::graph_colour::border:
      return 2;
    case dq::graph_colour::background:
      return 0;
    default:
      return 1;
  }
}

// Three and a half periods of a decaying oscillation, as a transient recorder catches it.
dq::RawWaveform transient() {
  dq::RawWaveform w{};
  for (int i = 0; i < dq::kWaveformPoints; ++i) {
    const double t = i / static_cast<double>(dq::kWaveformPoints);
    w[i] = static_cast<std::int16_t>(
        std::lround(256 + 230 * std::exp(-2.2 * t) * std::sin(2 * M_PI * 3.5 * t)));
  }
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dq2270-icon-gen OUTPUT.png SIZE\n");
    return 2;
  }
  const int size = std::atoi(argv[2]);
  if (size < 16 || size > 512) {
    std::fprintf(stderr, "dq2270-icon-gen: SIZE must be 16 to 512\n");
    return 2;
  }

  dq::Console console;  // no presenter: the graph is drawn into the screen model only
  const dq::RawWaveform waveform = transient();
  const dq::GraphScales scales = dq::computeGraphScales(0.015625f, 200e-6 / 51.2, -1);
  dq::PlotMode plotMode = dq::PlotMode::vectors;
  int measurementStrip = 0;
  std::string lastKey;
  dq::Graph graph(console, waveform, scales,
                  dq::measuredRecord(waveform, 0.015625f, 200e-6 / 51.2, -1), plotMode,
                  measurementStrip, lastKey);
  dq::openGraphScreen(graph);
  graph.view.cursor1 = 150;
  graph.view.cursor2 = 330;
  dq::redrawGraph(graph);

  // The plot area with its border, each icon pixel taking the most salient colour of its
  // block, so that one-pixel lines survive the reduction.
  const int left = dq::kPlotLeft - 1, right = dq::kPlotRight + 1;
  const int top = dq::kPlotTop - 1, bottom = dq::kPlotBottom + 1;
  const double blockWidth = (right - left + 1) / static_cast<double>(size);
  const double blockHeight = (bottom - top + 1) / static_cast<double>(size);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(size) * size * 3);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::uint8_t best = dq::graph_colour::background;
      const int x0 = left + static_cast<int>(x * blockWidth);
      const int x1 = left + static_cast<int>((x + 1) * blockWidth);
      const int y0 = top + static_cast<int>(y * blockHeight);
      const int y1 = top + static_cast<int>((y + 1) * blockHeight);
      for (int py = y0; py < std::max(y1, y0 + 1); ++py) {
        for (int px = x0; px < std::max(x1, x0 + 1); ++px) {
          const std::uint8_t colour = console.screen.pixel(px, py);
          if (salience(colour) > salience(best)) best = colour;
        }
      }
      // The border keeps to the icon's edge, where a reduced block might miss it.
      if (x == 0 || y == 0 || x == size - 1 || y == size - 1) best = dq::graph_colour::border;
      const dq::Rgb colour = dq::kPalette[best];
      std::uint8_t* out = &rgb[(static_cast<std::size_t>(y) * size + x) * 3];
      out[0] = colour.r;
      out[1] = colour.g;
      out[2] = colour.b;
    }
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGB;
  const bool written = png_image_write_to_file(&image, argv[1], 0, rgb.data(), 0, nullptr) != 0;
  const std::string reason = written ? "" : image.message;
  png_image_free(&image);
  if (!written) {
    std::fprintf(stderr, "dq2270-icon-gen: cannot write %s: %s\n", argv[1], reason.c_str());
    return 1;
  }
  return 0;
}
