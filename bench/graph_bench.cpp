// Model time of the graph: one cursor move (erase and draw the cursor, four image puts),
// the readouts, one full redraw into the framebuffer, and a cursor step as the program
// makes it (readouts, measurement strip, the terminal's frame) with and without a strip.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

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

// One graph with its own terminal frame, stepping cursor 1 back and forth.
struct SteppingGraph {
  SteppingGraph(int strip, int kind) {
    graph.measurementStrip = strip;
    if (kind >= 0) {
      picture =
          dq::makeTerminalPicture(static_cast<dq::PictureKind>(kind), dq::CellSize{8, 17}, true);
      dq::appendFrame(graph.console.screen, picture.get(), shown, frame);
    }
  }
  // A cursor step as the program makes it: the move, the readouts and the measurement
  // strip written once the key is done, and the frame the terminal presenter sends.
  void step() {
    dq::GraphView& v = graph.graph.view;
    dq::toggleCursor1(graph.graph);
    if (v.cursor1 + by >= v.cursor2 || v.cursor1 + by < v.firstShown) by = -by;
    v.cursor1 = static_cast<std::int16_t>(v.cursor1 + by);
    dq::toggleCursor1(graph.graph);
    dq::showReadouts(graph.graph);
    dq::showMeasurementStrip(graph.graph);
    if (picture) {
      frame.clear();
      dq::appendFrame(graph.console.screen, picture.get(), shown, frame);
    }
    benchmark::DoNotOptimize(frame.data());
    benchmark::DoNotOptimize(graph.console.screen.pixels.data());
  }
  BenchGraph graph;
  std::unique_ptr<dq::TerminalPicture> picture;
  dq::TerminalScreen shown;
  std::string frame;
  int by = 1;
};

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The same cursor step in three graphs, without a strip and with strip 1 and strip 2, taken
// in turn so that the machine's load falls on all three alike; the picture kind is the
// argument (-1: no frame, the screen model alone). Counters: each step's CPU time in
// microseconds and the ratio of the slower strip to none.
void BM_CursorStepStrips(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  std::array<std::unique_ptr<SteppingGraph>, 3> graphs;
  for (int strip = 0; strip < 3; ++strip) {
    graphs[strip] = std::make_unique<SteppingGraph>(strip, kind);
  }
  std::array<double, 3> seconds{};
  for (auto _ : state) {
    for (int strip = 0; strip < 3; ++strip) {
      const double start = threadSeconds();
      graphs[strip]->step();
      seconds[strip] += threadSeconds() - start;
    }
  }
  const double steps = static_cast<double>(state.iterations());
  state.counters["none_us"] = seconds[0] / steps * 1e6;
  state.counters["strip1_us"] = seconds[1] / steps * 1e6;
  state.counters["strip2_us"] = seconds[2] / steps * 1e6;
  state.counters["ratio"] = std::max(seconds[1], seconds[2]) / seconds[0];
}
BENCHMARK(BM_CursorStepStrips)
    ->Arg(-1)
    ->Arg(static_cast<int>(dq::PictureKind::cells))
    ->Arg(static_cast<int>(dq::PictureKind::sixel))
    ->Arg(static_cast<int>(dq::PictureKind::kitty))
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
