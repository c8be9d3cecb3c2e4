// Model time of the graph: one cursor move (erase and draw the cursor, four image puts),
// one cursor step with its readouts with and without a measurement strip, and one full
// redraw into the framebuffer, all without a presenter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "display/graph_cursors.h"
#include "display/graph_preparation.h"
#include "display/graph_screen.h"
#include "display/measurement_strip.h"
#include "platform/pictures/terminal_pictures.h"
#include "platform/terminal/terminal_frame.h"

namespace {

struct BenchGraph {
  dq::Console console;
  dq::RawWaveform waveform{};
  dq::GraphScales scales = dq::computeGraphScales(0.015625f, 200e-6 / 51.200000762939453125, 256);
  dq::PlotMode plotMode = dq::PlotMode::vectors;
  int measurementStrip = 0;
  std::string lastKey;
  dq::Graph graph{
      console,  waveform,
      scales,   dq::measuredRecord(waveform, 0.015625f, 200e-6 / 51.200000762939453125, 256),
      plotMode, measurementStrip,
      lastKey};
  BenchGraph() {
    for (int i = 0; i < dq::kWaveformPoints; ++i) {
      waveform[i] = static_cast<std::int16_t>(
          std::lround(256 + 200 * std::exp(-i / 300.0) * std::sin(i / 20.0)));
    }
    dq::openGraphScreen(graph);
    dq::redrawGraph(graph);
  }
};

// A cursor move as the key loop does it: erase at the old index, draw at the new one.
void BM_CursorMove(benchmark::State& state) {
  auto b = std::make_unique<BenchGraph>();
  dq::GraphView& v = b->graph.view;
  int step = 1;
  for (auto _ : state) {
    dq::toggleCursor1(b->graph);
    if (v.cursor1 + step >= v.cursor2 || v.cursor1 + step < v.firstShown) step = -step;
    v.cursor1 = static_cast<std::int16_t>(v.cursor1 + step);
    dq::toggleCursor1(b->graph);
    benchmark::DoNotOptimize(b->console.screen.pixels.data());
  }
}
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMicrosecond);

// The readouts written once the keys stop.
void BM_Readouts(benchmark::State& state) {
  auto b = std::make_unique<BenchGraph>();
  for (auto _ : state) {
    dq::showReadouts(b->graph);
    benchmark::DoNotOptimize(b->console.screen.pixels.data());
  }
}
BENCHMARK(BM_Readouts)->Unit(benchmark::kMicrosecond);

// A cursor step as the program makes it: the move, the readouts and the measurement
// strip (none, strip 1 or strip 2) written once the key is done, and the frame that the
// terminal presenter sends for the change, in the picture kind of the second argument
// (-1: no frame, the screen model alone).
void BM_CursorStep(benchmark::State& state) {
  auto b = std::make_unique<BenchGraph>();
  b->measurementStrip = static_cast<int>(state.range(0));
  const bool framed = state.range(1) >= 0;
  auto picture = framed ? dq::makeTerminalPicture(static_cast<dq::PictureKind>(state.range(1)),
                                                  dq::CellSize{8, 17}, true)
                        : nullptr;
  dq::TerminalScreen shown;
  std::string frame;
  if (framed) dq::appendFrame(b->console.screen, picture.get(), shown, frame);
  dq::GraphView& v = b->graph.view;
  int step = 1;
  for (auto _ : state) {
    dq::toggleCursor1(b->graph);
    if (v.cursor1 + step >= v.cursor2 || v.cursor1 + step < v.firstShown) step = -step;
    v.cursor1 = static_cast<std::int16_t>(v.cursor1 + step);
    dq::toggleCursor1(b->graph);
    dq::showReadouts(b->graph);
    dq::showMeasurementStrip(b->graph);
    if (framed) {
      frame.clear();
      dq::appendFrame(b->console.screen, picture.get(), shown, frame);
    }
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_CursorStep)
    ->ArgsProduct({{0, 1, 2},
                   {-1, static_cast<int>(dq::PictureKind::cells),
                    static_cast<int>(dq::PictureKind::sixel),
                    static_cast<int>(dq::PictureKind::kitty)}})
    ->Unit(benchmark::kMicrosecond);

void BM_FullRedraw(benchmark::State& state) {
  auto b = std::make_unique<BenchGraph>();
  b->plotMode = state.range(0) ? dq::PlotMode::vectors : dq::PlotMode::dots;
  for (auto _ : state) {
    dq::redrawGraph(b->graph);
    benchmark::DoNotOptimize(b->console.screen.pixels.data());
  }
}
BENCHMARK(BM_FullRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
