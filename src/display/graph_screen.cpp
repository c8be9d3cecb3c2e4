/*
 * Draws the graph of a record and runs it, one Graph object for each record shown. graphWaveform
 * computes the display factors, shows the key help, and then loops: openGraphScreen resets the
 * view, redrawGraph paints it, and runCursorLoop handles keys until the operator leaves or steps
 * to another record. Drawing is done in world coordinates, point index across and sample counts
 * upwards, so a zoom changes just the window. redrawGraph keeps a strict order: cursor images on
 * the empty plot, axes, reference, trace, cursors by exclusive-or, and a notice last.
 */
#include "display/graph_screen.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "console/number_text.h"
#include "console/prompts.h"
#include "console/screen_notice.h"
#include "display/graph_cursors.h"
#include "display/numeric_text.h"
#include "platform/keys.h"

namespace dq {
namespace {

constexpr double kLowestLevel = 0;  // the display's count range, whatever the samples hold
constexpr double kHighestLevel = 511;
constexpr double kWorldBottom = -3;  // a margin of 3 counts below and above
constexpr double kWorldTop = 514;
// Five steps span the count range, so with the ground at 0 the ticks divide it into fifths.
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

// The capture takes whatever lies in its rectangle, and the erasing line paints background over
// it, so this may run only while the plot area is still empty.
void captureCursorImage(Graph& graph, Image& image, std::uint8_t colour, std::uint16_t style,
                        double x1, double y1, double x2, double y2, double cx1, double cy1,
                        double cx2, double cy2) {
  setColour(graph.surface, colour);
  drawLine(graph.surface, x1, y1, x2, y2, colour, style);
  image = captureImage(graph.surface, cx1, cy1, cx2, cy2);
  drawLine(graph.surface, x1, y1, x2, y2, graph_colour::background);
}

void markLevel(Graph& graph, double y, double leftTickEnd, double rightTickEnd) {
  // The tick loops start at the ground level, which may itself lie outside the count range; such
  // ticks are passed over.
  if (y < kLowestLevel || y > kHighestLevel) return;
  const GraphView& view = graph.view;
  drawLine(graph.surface, view.firstShown, y, leftTickEnd, y);
  drawLine(graph.surface, rightTickEnd, y, view.lastShown, y);
  // Half a cell height is taken off in counts, which moves the point down the screen before the
  // row is chosen. A result from 0 to just under one cell height gives text row 3.
  const double pixel = worldToPixelY(graph.surface, y - kCharHeight / 2);
  const int row = roundToInteger(std::floor(pixel / kCharHeight) + 3);
  // With the ground at 100 and 0.01 volts per count, the tick at 202.2 counts stands for 1.022
  // before rounding.
  const double value = roundToStep((y - graph.scales.groundLevel) * graph.scales.voltsPerCount,
                                   graph.scales.voltStep);
  const std::string text = std::string(8, ' ') + formatReading(value);
  // Eight blanks in front and a cut to the last eight characters align the label right and
  // overwrite the one left by an earlier drawing.
  printAt(graph.console, row, 1, text.substr(text.size() - 8));
}

void markTime(Graph& graph, double x) {
  drawLine(graph.surface, x, kLowestLevel, x, kTimeTickLow);
  drawLine(graph.surface, x, kTimeTickHigh, x, kHighestLevel);
  // Text columns are 8 pixels wide: a tick at pixel 80 has its label begin at column 18.
  const int column = roundToInteger(worldToPixelX(graph.surface, x) / 8.0) + 8;
  const double value = roundToStep(x * graph.scales.secondsPerPoint, graph.scales.timeStep);
  printAt(graph.console, 24, column, formatReading(value));
}

constexpr std::string_view kReferenceOutside = "The reference lies outside this time range";

// The reference trace in the shown record's axes: each of its points at its own time
// and voltage (its own seconds, volts per count and ground level), in the plot mode, so
// that records of other scale factors lie where their volts and seconds are. Points
// outside the plot area are clipped.
void drawReference(Graph& graph, const WaveformRecord& reference) {
  const MeasuredRecord& shown = graph.measured;
  const MeasuredRecord held = measuredRecord(reference.samples, reference.voltsPerCount,
                                             reference.secondsPerPoint, reference.groundReference);
  // These ratios use plain volts and seconds, because the units in GraphScales carry prefixes that
  // can differ between records. If the reference has 2 µs per point and the shown record 1 µs,
  // reference point 100 lies at index 200. If it has 0.02 V per count against 0.01 V, a sample 50
  // counts above its zero lies 100 above the shown zero.
  const double pointsPerPoint = held.secondsPerPoint / shown.secondsPerPoint;
  const double countsPerCount = held.voltsPerCount / shown.voltsPerCount;
  auto x = [&](int i) { return i * pointsPerPoint; };
  auto y = [&](int i) {
    return (held.counts[static_cast<std::size_t>(i)] - held.zeroLevel) * countsPerCount +
           shown.zeroLevel;
  };
  setColour(graph.surface, graph_colour::reference);
  if (graph.plotMode == PlotMode::vectors) {
    // The first point sets the position from which lineTo continues.
    plotPoint(graph.surface, x(0), y(0));
    for (int i = 1; i < kWaveformPoints; ++i) lineTo(graph.surface, x(i), y(i));
  } else {
    for (int i = 0; i < kWaveformPoints; ++i) plotPoint(graph.surface, x(i), y(i));
  }
}

}  // namespace

// The blanks fill the whole row, so that nothing the row showed before remains beside a short
// notice.
std::string graphNoticeText(std::string_view text) {
  std::string row(text.substr(0, kColumns));
  row.resize(kColumns, ' ');
  return row;
}

void showGraphKeyHelp(Console& console, GraphEnd end) {
  const std::string ends = end == GraphEnd::view ? "End the view" : "Return to main menu";
  setTextMode(console);
  clearScreen(console);
  printLine(console, "Position the CURSORS to set the time window for analysis:");
  printLine(console, "");
  printLine(console, "       F1 - Select CURSOR 1");
  printLine(console, "       F2 - Select CURSOR 2");
  printLine(console, "       F3 - Hide CURSORS");
  printLine(console, "");
  // In the PC character set the codes 0x1B and 0x1A are the left and right arrows, and 0x18 and
  // 0x19 the up and down arrows.
  printLine(console, "       \x1b\x1a - Move the selected CURSOR by 1 point");
  printLine(console, "       \x18\x19 - Move the selected CURSOR by 10 points");
  printLine(console, "PgUp PgDn - Move the selected CURSOR by 100 points");
  printLine(console, " Home End - Move the selected CURSOR to beginning or end");
  printLine(console, "");
  printLine(console, "    Enter - " + ends);
  printLine(console, "");
  printLine(console, "      ESC - " + ends);
  printLine(console, "");
  printLine(console, "        z - Zoom time zone");
  printLine(console, "        w - Whole time zone");
  printLine(console, "        d - Dots");
  printLine(console, "        v - Vectors");
  printLine(console, "        s - Save waveform to file");
  printLine(console, "  m r [ ] - Measurements, reference, older and newer records");
}

// Leaves the plot empty with the whole record as its range. A caller that wants another range or
// selection sets it in the view after this and before redrawGraph.
void openGraphScreen(Graph& graph) {
  setGraphicsMode(graph.console.screen);
  clearScreen(graph.console);
  setViewport(graph.surface, kPlotLeft, kPlotTop, kPlotRight, kPlotBottom, graph_colour::border);
  GraphView& view = graph.view;
  view.firstShown = kFirstIndex;
  view.lastShown = kLastIndex;
  view.cursor1 = view.firstShown;
  view.cursor2 = view.lastShown;
  view.selectedCursor = 1;
  view.readoutsPending = true;
  view.stripShown = false;
  view.stripPending = false;
}

void redrawGraph(Graph& graph) {
  GraphView& view = graph.view;
  // A tick falls about every 100 points when 512 are shown, and about every 19.7 when a zoom shows
  // 101.
  const double tickStep = (view.lastShown - view.firstShown + 1) / kTickDivisor;
  // The window must be set before the cursor images are captured, since their size in pixels
  // follows from the range. The level axis is the same at every zoom.
  setWorldWindow(graph.surface, view.firstShown, kWorldBottom, view.lastShown, kWorldTop);
  clearViewport(graph.surface);

  // The cursor images, drawn on the cleared plot area, captured and erased again.
  const double first = view.firstShown;
  const double last = view.lastShown;
  captureCursorImage(graph, view.cursorLine1, graph_colour::time, 0xF0F0, first, 0, first, 511,
                     first, 5, first, 506);
  captureCursorImage(graph, view.cursorLine2, graph_colour::time, 0x0F0F, first, 0, first, 511,
                     first, 5, first, 506);
  // The dash patterns of the two markers have no bit in common and start at the same point, so at
  // equal levels the dashes lie side by side instead of cancelling each other.
  captureCursorImage(graph, view.levelMarker1, graph_colour::cursor1, 0xF000, first, 0, last, 0,
                     first + 5, 0, last - 5, 0);
  captureCursorImage(graph, view.levelMarker2, graph_colour::cursor2, 0x00F0, first, 0, last, 0,
                     first + 5, 0, last - 5, 0);

  // The ticks reach one hundredth of the range inwards: 0 to 511 gives 5 and 506, 200 to 300 gives
  // 201 and 299.
  const double leftTickEnd = roundToInteger(first + (last - first) / 100);
  const double rightTickEnd = roundToInteger(last - (last - first) / 100);

  // Level axis: ticks every levelStep counted from the ground level both ways.
  setColour(graph.surface, graph_colour::level);
  printAt(graph.console, 1, 1, firstCharacters(graph.scales.voltUnit, 8));
  if (graph.scales.groundInUse) {
    // With the ground at 100 this loop marks 100 and stops at -2.2, and the next one marks 100,
    // 202.2 and so on up to 508.8. Without a ground the level is 0 and the upward loop is enough.
    for (double y = graph.scales.groundLevel; y >= kLowestLevel; y -= kLevelStep)
      markLevel(graph, y, leftTickEnd, rightTickEnd);
  }
  for (double y = graph.scales.groundLevel; y <= kHighestLevel; y += kLevelStep)
    markLevel(graph, y, leftTickEnd, rightTickEnd);

  // Time axis: ticks at multiples of tickStep counted from index 0.
  setColour(graph.surface, graph_colour::time);
  // The time labels lie outside the plot area, so clearViewport leaves them, and those of the
  // previous range have to be blanked here.
  printAt(graph.console, 24, 1, std::string(79, ' '));
  printAt(graph.console, 25, 73, firstCharacters(graph.scales.timeUnit, 8));
  // Counting from 0 keeps the ticks at multiples of the step wherever the range begins. For 200 to
  // 300 the first one shown is the eleventh step, at about 217.
  for (double x = 0; x <= last; x += tickStep) {
    if (x >= first) markTime(graph, x);
  }

  // Drawn before the trace, so that the shown record lies on top where the two meet.
  if (graph.reference != nullptr && *graph.reference) drawReference(graph, **graph.reference);

  // The trace of the shown range.
  setColour(graph.surface, graph_colour::level);
  if (graph.plotMode == PlotMode::vectors) {
    plotPoint(graph.surface, first, graph.waveform[view.firstShown]);
    for (int i = view.firstShown; i <= view.lastShown; ++i)
      lineTo(graph.surface, i, graph.waveform[i]);
  } else {
    for (int i = view.firstShown; i <= view.lastShown; ++i)
      plotPoint(graph.surface, i, graph.waveform[i]);
  }

  // Hidden cursors stay hidden: nothing is drawn while none is selected.
  if (view.selectedCursor != 0) {
    // The clearing removed the old cursors, so one toggle each draws them. They come after all
    // plain drawing, because a line painted over them later would spoil their erasing.
    toggleCursor1(graph);
    toggleCursor2(graph);
  }

  if (graph.reference != nullptr && *graph.reference &&
      referenceOutsideShownTime(graph, **graph.reference)) {
    showNotice(graph.console, kNoticeRow, graphNoticeText(kReferenceOutside), kNoticeColour);
  }
}

bool referenceOutsideShownTime(const Graph& graph, const WaveformRecord& reference) {
  const double seconds = graph.measured.secondsPerPoint;
  const double shownFirst = graph.view.firstShown * seconds;
  const double shownLast = graph.view.lastShown * seconds;
  // The reference runs from time 0 to its own last point. If that is point 511 at 1 µs, it ends at
  // 511 µs, and a range that begins at 600 µs lies wholly after it. A reference that ends exactly
  // at the first shown time still counts as inside.
  const double referenceLast = kLastIndex * reference.secondsPerPoint;
  return referenceLast < shownFirst || shownLast < 0;
}

void graphWaveform(Console& console, ProgramState& state, const WaveformRecord& record,
                   const GraphActions& actions, GraphEnd end) {
  // A copy, because a step replaces it while the caller's record stays as it is. It is declared
  // outside the loop since each Graph keeps a pointer to it.
  WaveformRecord shown = record;
  // Factors without a logarithm refuse the graph before anything is shown.
  GraphScales scales =
      computeGraphScales(shown.voltsPerCount, shown.secondsPerPoint, shown.groundReference);
  showGraphKeyHelp(console, end);
  state.lastKey = showMessageAndWait(console, "Ready to graph waveform");
  if (isKey(state.lastKey, key::escape)) return;
  std::optional<GraphView> kept;  // the cursors and the range, for the next record
  std::string notice;
  for (;;) {
    Graph graph(console, shown.samples, scales,
                measuredRecord(shown.samples, shown.voltsPerCount, shown.secondsPerPoint,
                               shown.groundReference),
                state.plotMode, state.measurementStrip, state.lastKey, actions.save);
    graph.record = &shown;
    graph.reference = &state.reference;
    graph.history = actions.history;
    openGraphScreen(graph);
    // This has to come between openGraphScreen, which resets the view, and redrawGraph, which
    // draws from it. Indexes are carried over, not times: a zoom to points 200 to 300 shows the
    // same points of the next record, whatever its seconds per point.
    if (kept) {
      graph.view.firstShown = kept->firstShown;
      graph.view.lastShown = kept->lastShown;
      graph.view.cursor1 = kept->cursor1;
      graph.view.cursor2 = kept->cursor2;
      graph.view.selectedCursor = kept->selectedCursor;
    }
    redrawGraph(graph);
    // Shown after the drawing, so that it covers the finished row; it replaces the notice
    // redrawGraph may have put there about the reference.
    if (!notice.empty()) {
      showNotice(console, kNoticeRow, graphNoticeText(notice), kNoticeColour);
    }
    runCursorLoop(graph);
    if (!graph.step) return;
    // [ or ]: the record of the step, each with its own scale factors and ground level.
    kept = graph.view;
    notice = graph.step->notice;
    shown = *graph.step->record;
    scales = computeGraphScales(shown.voltsPerCount, shown.secondsPerPoint, shown.groundReference);
  }
}

}  // namespace dq
