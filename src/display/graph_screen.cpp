#include "display/graph_screen.h"

#include <cmath>

#include "console/number_text.h"
#include "console/prompts.h"
#include "display/graph_cursors.h"
#include "display/numeric_text.h"
#include "platform/keys.h"

namespace dq {
namespace {

constexpr double kLowestLevel = 0;  // the display's count range, whatever the samples hold
constexpr double kHighestLevel = 511;
constexpr double kWorldBottom = -3;  // a margin of 3 counts below and above
constexpr double kWorldTop = 514;
constexpr double kLevelStep = (kHighestLevel - kLowestLevel) / 5;  // 102.2 counts
constexpr double kCharHeight = kCellHeight;
// Points per time tick: the shown number of points over the single-precision 5.12.
constexpr double kTickDivisor = static_cast<double>(5.12f);
// Reach of the time ticks from the bottom and top of the count range.
constexpr double kTimeTickLow = kHighestLevel / 100;        // 5.11
constexpr double kTimeTickHigh = kHighestLevel * 99 / 100;  // 505.89

std::string firstCharacters(const std::string& text, std::size_t n) {
  return text.substr(0, n);
}

void printAt(Console& console, int row, int column, const std::string& text) {
  locateCursor(console, row, column);
  printText(console, text);
}

void captureCursorImage(Graph& g, Image& image, std::uint8_t colour, std::uint16_t style, double x1,
                        double y1, double x2, double y2, double cx1, double cy1, double cx2,
                        double cy2) {
  setColour(g.surface, colour);
  drawLine(g.surface, x1, y1, x2, y2, colour, style);
  image = captureImage(g.surface, cx1, cy1, cx2, cy2);
  drawLine(g.surface, x1, y1, x2, y2, graph_colour::background);
}

void markLevel(Graph& g, double y, double leftTickEnd, double rightTickEnd) {
  if (y < kLowestLevel || y > kHighestLevel) return;
  const GraphView& v = g.view;
  drawLine(g.surface, v.firstShown, y, leftTickEnd, y);
  drawLine(g.surface, rightTickEnd, y, v.lastShown, y);
  const double pixel = worldToPixelY(g.surface, y - kCharHeight / 2);
  const int row = roundToInteger(std::floor(pixel / kCharHeight) + 3);
  const double value =
      roundToStep((y - g.scales.groundLevel) * g.scales.voltsPerCount, g.scales.voltStep);
  const std::string text = std::string(8, ' ') + formatReading(value);
  printAt(g.console, row, 1, text.substr(text.size() - 8));
}

void markTime(Graph& g, double x) {
  drawLine(g.surface, x, kLowestLevel, x, kTimeTickLow);
  drawLine(g.surface, x, kTimeTickHigh, x, kHighestLevel);
  const int column = roundToInteger(worldToPixelX(g.surface, x) / 8.0) + 8;
  const double value = roundToStep(x * g.scales.secondsPerPoint, g.scales.timeStep);
  printAt(g.console, 24, column, formatReading(value));
}

}  // namespace

void showGraphKeyHelp(Console& console) {
  setTextMode(console);
  clearScreen(console);
  printLine(console, "Position the CURSORS to set the time window for analysis:");
  printLine(console, "");
  printLine(console, "       F1 - Select CURSOR 1");
  printLine(console, "       F2 - Select CURSOR 2");
  printLine(console, "       F3 - Hide CURSORS");
  printLine(console, "");
  printLine(console, "       \x1b\x1a - Move the selected CURSOR by 1 point");
  printLine(console, "       \x18\x19 - Move the selected CURSOR by 10 points");
  printLine(console, "PgUp PgDn - Move the selected CURSOR by 100 points");
  printLine(console, " Home End - Move the selected CURSOR to beginning or end");
  printLine(console, "");
  printLine(console, "    Enter - Return to main menu");
  printLine(console, "");
  printLine(console, "      ESC - Return to main menu");
  printLine(console, "");
  printLine(console, "        z - Zoom time zone");
  printLine(console, "        w - Whole time zone");
  printLine(console, "        d - Dots");
  printLine(console, "        v - Vectors");
  printLine(console, "        s - Save waveform to file");
}

void openGraphScreen(Graph& graph) {
  setGraphicsMode(graph.console.screen);
  clearScreen(graph.console);
  setViewport(graph.surface, kPlotLeft, kPlotTop, kPlotRight, kPlotBottom, graph_colour::border);
  GraphView& v = graph.view;
  v.firstShown = kFirstIndex;
  v.lastShown = kLastIndex;
  v.cursor1 = v.firstShown;
  v.cursor2 = v.lastShown;
  v.selectedCursor = 1;
  v.readoutsPending = true;
}

void redrawGraph(Graph& g) {
  GraphView& v = g.view;
  const double tickStep = (v.lastShown - v.firstShown + 1) / kTickDivisor;
  setWorldWindow(g.surface, v.firstShown, kWorldBottom, v.lastShown, kWorldTop);
  clearViewport(g.surface);

  // The cursor images, drawn on the cleared plot area, captured and erased again.
  const double first = v.firstShown;
  const double last = v.lastShown;
  captureCursorImage(g, v.cursorLine1, graph_colour::time, 0xF0F0, first, 0, first, 511, first, 5,
                     first, 506);
  captureCursorImage(g, v.cursorLine2, graph_colour::time, 0x0F0F, first, 0, first, 511, first, 5,
                     first, 506);
  captureCursorImage(g, v.levelMarker1, graph_colour::cursor1, 0xF000, first, 0, last, 0, first + 5,
                     0, last - 5, 0);
  captureCursorImage(g, v.levelMarker2, graph_colour::cursor2, 0x00F0, first, 0, last, 0, first + 5,
                     0, last - 5, 0);

  const double leftTickEnd = roundToInteger(first + (last - first) / 100);
  const double rightTickEnd = roundToInteger(last - (last - first) / 100);

  // Level axis: ticks every levelStep counted from the ground level both ways.
  setColour(g.surface, graph_colour::level);
  printAt(g.console, 1, 1, firstCharacters(g.scales.voltUnit, 8));
  if (g.scales.groundInUse) {
    for (double y = g.scales.groundLevel; y >= kLowestLevel; y -= kLevelStep)
      markLevel(g, y, leftTickEnd, rightTickEnd);
  }
  for (double y = g.scales.groundLevel; y <= kHighestLevel; y += kLevelStep)
    markLevel(g, y, leftTickEnd, rightTickEnd);

  // Time axis: ticks at multiples of tickStep counted from index 0.
  setColour(g.surface, graph_colour::time);
  printAt(g.console, 24, 1, std::string(79, ' '));
  printAt(g.console, 25, 73, firstCharacters(g.scales.timeUnit, 8));
  for (double x = 0; x <= last; x += tickStep) {
    if (x >= first) markTime(g, x);
  }

  // The trace of the shown range.
  setColour(g.surface, graph_colour::level);
  if (g.plotMode == PlotMode::vectors) {
    plotPoint(g.surface, first, g.waveform[v.firstShown]);
    for (int i = v.firstShown; i <= v.lastShown; ++i) lineTo(g.surface, i, g.waveform[i]);
  } else {
    for (int i = v.firstShown; i <= v.lastShown; ++i) plotPoint(g.surface, i, g.waveform[i]);
  }

  // Hidden cursors stay hidden: nothing is drawn while none is selected.
  if (v.selectedCursor != 0) {
    toggleCursor1(g);
    toggleCursor2(g);
  }
}

void graphWaveform(Console& console, ProgramState& state, const RawWaveform& waveform,
                   const GraphScales& scales, const GraphSaveAction& save) {
  showGraphKeyHelp(console);
  state.lastKey = showMessageAndWait(console, "Ready to graph waveform");
  if (isKey(state.lastKey, key::escape)) return;
  Graph graph(console, waveform, scales, state.plotMode, state.lastKey, save);
  openGraphScreen(graph);
  redrawGraph(graph);
  runCursorLoop(graph);
}

}  // namespace dq
