#pragma once
// A graph on a scripted console for the display tests: the display factors of a typical
// acquisition (1/64 V per count, 200 us per division), a waveform, and the plot mode.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/graph_cursors.h"
#include "display/graph_preparation.h"
#include "display/graph_screen.h"
#include "platform/keys.h"
#include "support/scripted_console.h"

namespace dq::test {

// The seconds per point of an HS1? answer of 200e-6 (divided by the single 51.2).
inline constexpr double kSecondsPerPoint200us = 200e-6 / 51.200000762939453125;

struct GraphFixture : ::testing::Test {
  testing::ScriptedConsole sc;
  RawWaveform waveform{};
  GraphScales scales = computeGraphScales(0.015625f, kSecondsPerPoint200us, -1);
  PlotMode plotMode = PlotMode::dots;
  int measurementStrip = 0;
  // The factors the measurement strips use (scales are the display's own).
  float verticalScale = 0.015625f;
  std::int16_t groundReference = -1;
  std::string lastKey;
  WaveformRecord shownRecord;  // what S saves and r holds
  std::unique_ptr<Graph> graph;

  ScreenModel& screen() { return sc.console.screen; }
  GraphView& view() { return graph->view; }

  // Opens the graph screen on the whole record and draws it, as the graph does after
  // the key help.
  void open() {
    graph = std::make_unique<Graph>(
        sc.console, waveform, scales,
        measuredRecord(waveform, verticalScale, kSecondsPerPoint200us, groundReference), plotMode,
        measurementStrip, lastKey);
    graph->record = &shownRecord;
    openGraphScreen(*graph);
    redrawGraph(*graph);
  }
  // Keys already typed when the loop starts; the loop ends at the Enter or Esc among them.
  void runKeys(const std::vector<std::string>& keys) {
    sc.typeAhead(keys);
    runCursorLoop(*graph);
  }
  // Each key arrives on its own, after the loop has gone idle (readouts written).
  void runKeysOneByOne(const std::vector<std::string>& keys) {
    for (const auto& key : keys) sc.presenter.arrive({key});
    runCursorLoop(*graph);
  }
  std::uint8_t plot(int x, int y) const {
    return sc.console.screen.pixel(kPlotLeft + x, kPlotTop + y);
  }
  // Pixel offsets of the plot area's column x that hold the colour, within rows y0..y1.
  std::set<int> rowsOfColour(int x, std::uint8_t colour, int y0 = 0, int y1 = 280) const {
    std::set<int> rows;
    for (int y = y0; y <= y1; ++y) {
      if (plot(x, y) == colour) rows.insert(y);
    }
    return rows;
  }
  std::set<int> columnsOfColour(int y, std::uint8_t colour) const {
    std::set<int> columns;
    for (int x = 0; x <= 500; ++x) {
      if (plot(x, y) == colour) columns.insert(x);
    }
    return columns;
  }
  std::string text(int row, int column, int length) const {
    return rowText(sc.console.screen, row).substr(column - 1, length);
  }
};

inline RawWaveform constantWaveform(std::int16_t value) {
  RawWaveform w{};
  w.fill(value);
  return w;
}

// A damped sine around the middle of the count range.
inline RawWaveform dampedSine() {
  RawWaveform w{};
  for (int i = 0; i < kWaveformPoints; ++i) {
    w[i] = static_cast<std::int16_t>(
        std::lround(256 + 200 * std::exp(-i / 300.0) * std::sin(i / 20.0)));
  }
  return w;
}

}  // namespace dq::test
