/*
 * Turns each key into a change of the shared GraphView or of the graph's mode, reference or strip,
 * then brings the screen up to date. Moving, selecting or hiding a cursor touches just
 * exclusive-or images, while a new range, plot mode or reference goes through redrawGraph. This
 * works because the view's indexes agree with the pixels between keys: a cursor is toggled off at
 * its old index before the index changes, and on again afterwards. A step to another record ends
 * the loop with graph.step set, and graphWaveform then builds the next graph.
 */
#include "display/graph_cursors.h"

#include <optional>

#include "console/screen_notice.h"
#include "display/measurement_strip.h"
#include "display/numeric_text.h"
#include "platform/keys.h"
#include "platform/text/ascii_text.h"

namespace dq {
namespace {

constexpr std::int16_t kZoomWidth = 100;  // the narrowest zoomed range, in points

// The reading is padded with ten blanks and cut to ten characters, so a short one wipes out the
// end of a longer one written before. With its six-character label a readout fills 16 columns: the
// one at column 10 ends at column 25.
void printReadout(Console& console, int row, int column, const char* label, double value) {
  locateCursor(console, row, column);
  const std::string text = formatReading(value) + std::string(10, ' ');
  printText(console, std::string(label) + text.substr(0, 10));
}

// The selected cursor is erased and its movement record loaded; with the cursors hidden
// the record keeps its old values.
void loadMovement(Graph& graph, CursorMovement& movement) {
  GraphView& view = graph.view;
  // The selected cursor is on the screen between keys, so this toggle erases it and must run
  // before its index changes. The limits keep cursor 1 at least one point left of cursor 2 and
  // both inside the shown range. They are read from the view again here, so a zoom needs no update
  // of the record.
  if (view.selectedCursor == 1) {
    toggleCursor1(graph);
    movement = {view.cursor1, view.firstShown, static_cast<std::int16_t>(view.cursor2 - 1)};
  } else if (view.selectedCursor == 2) {
    toggleCursor2(graph);
    movement = {view.cursor2, static_cast<std::int16_t>(view.cursor1 + 1), view.lastShown};
  }
}

std::int16_t moved(const CursorMovement& movement, int by) {
  // With cursor 1 at 0 and cursor 2 at 60 the upper limit is 59, so PgDn asks for 100 and gets 59.
  return clampToRange(movement.lower, static_cast<std::int16_t>(movement.position + by),
                      movement.upper);
}

void handleExtendedKey(Graph& graph, CursorMovement& movement, char scanCode) {
  GraphView& view = graph.view;
  loadMovement(graph, movement);
  switch (scanCode) {
    case scan::right:
      movement.position = moved(movement, 1);
      break;
    case scan::left:
      movement.position = moved(movement, -1);
      break;
    case scan::down:
      movement.position = moved(movement, 10);
      break;
    case scan::up:
      movement.position = moved(movement, -10);
      break;
    case scan::pageDown:
      movement.position = moved(movement, 100);
      break;
    case scan::pageUp:
      movement.position = moved(movement, -100);
      break;
    case scan::end:
      movement.position = movement.upper;
      break;
    case scan::home:
      movement.position = movement.lower;
      break;
    case scan::f1:
      // From hidden, cursor 2 is drawn here and cursor 1 by the common code after the switch. From
      // cursor 2, which loadMovement has just erased, that one is put back and cursor 1 is erased,
      // so that the common code can draw it again.
      if (view.selectedCursor == 0) toggleCursor2(graph);
      if (view.selectedCursor == 2) {
        toggleCursor2(graph);
        toggleCursor1(graph);
      }
      view.selectedCursor = 1;
      // The common code writes the position back into view.cursor1, so the record must first give
      // up the other cursor's position, or the old one it kept while hidden.
      movement.position = view.cursor1;
      break;
    case scan::f2:
      if (view.selectedCursor == 0) toggleCursor1(graph);
      if (view.selectedCursor == 1) {
        toggleCursor1(graph);
        toggleCursor2(graph);
      }
      view.selectedCursor = 2;
      movement.position = view.cursor2;
      break;
    case scan::f3:
      // The selected cursor is already erased by loadMovement, so only the other one is still to
      // be toggled off.
      if (view.selectedCursor == 1) toggleCursor2(graph);
      if (view.selectedCursor == 2) toggleCursor1(graph);
      view.selectedCursor = 0;
      break;
    default:
      break;
  }
  // Other scan codes arrive here too, and the erased cursor returns at its old index. While the
  // cursors are hidden neither branch runs, so the arrow keys leave the view alone.
  if (view.selectedCursor == 1) {
    view.cursor1 = movement.position;
    toggleCursor1(graph);
  } else if (view.selectedCursor == 2) {
    view.cursor2 = movement.position;
    toggleCursor2(graph);
  }
}

// The next key, upper-cased and kept as the last key. When none is waiting the readouts
// are written once; after that the loop sleeps until a key comes.
std::string nextKey(Graph& graph) {
  for (;;) {
    // Polling comes first in every round, so a burst of keys is worked off without computing
    // readouts between them.
    graph.lastKey = asciiUpper(pollKey(graph.console));
    if (!graph.lastKey.empty()) return graph.lastKey;
    if (graph.view.readoutsPending) {
      showReadouts(graph);
      showMeasurementStrip(graph);
      graph.view.readoutsPending = false;
      continue;
    }
    // A strip held back by a notice is written once the notice has gone by itself.
    if (graph.view.stripPending && !stripRowCovered(graph.console)) {
      showMeasurementStrip(graph);
      continue;
    }
    refresh(graph.console);
    waitForInput(graph.console, -1);
  }
}

}  // namespace

void rankGraphColours(Graph& graph) {
  // A higher number wins a character cell. With the cursors hidden, cursor 1 gets the top rank;
  // colours not named here, the reference's among them, stay at 0.
  const bool second = graph.view.selectedCursor == 2;
  ColourRank& rank = graph.console.screen.colourRank;
  rank.fill(0);
  rank[graph_colour::border] = 1;
  rank[graph_colour::level] = 2;
  rank[graph_colour::time] = 3;
  rank[second ? graph_colour::cursor1 : graph_colour::cursor2] = 4;
  rank[second ? graph_colour::cursor2 : graph_colour::cursor1] = 5;
}

void toggleCursor1(Graph& graph) {
  rankGraphColours(graph);
  GraphView& view = graph.view;
  // The corner has to match the one redrawGraph captures from. Erasing needs the same index,
  // firstShown and images as drawing did, so a change of range must be followed by a full redraw.
  xorImage(graph.surface, view.cursorLine1, view.cursor1, 5);
  xorImage(graph.surface, view.levelMarker1, view.firstShown + 5, graph.waveform[view.cursor1]);
}

void toggleCursor2(Graph& graph) {
  rankGraphColours(graph);
  GraphView& view = graph.view;
  xorImage(graph.surface, view.cursorLine2, view.cursor2, 5);
  xorImage(graph.surface, view.levelMarker2, view.firstShown + 5, graph.waveform[view.cursor2]);
}

void zoomToCursors(GraphView& view) {
  // Each branch that adjusts has cursors less than 100 points apart. Showing 200 to 300 with
  // cursor 1 moved to 250, the first branch gives 250 to 350, beyond the old range but held inside
  // the record. With the cursors at 200 and 260 the second gives 160 to 260 instead.
  if (view.lastShown - kZoomWidth < view.cursor1) {
    if (kLastIndex - kZoomWidth < view.cursor1) view.cursor1 = kLastIndex - kZoomWidth;
    view.cursor2 = static_cast<std::int16_t>(view.cursor1 + kZoomWidth);
  } else if (view.firstShown + kZoomWidth > view.cursor2) {
    if (kFirstIndex + kZoomWidth > view.cursor2) view.cursor2 = kFirstIndex + kZoomWidth;
    view.cursor1 = static_cast<std::int16_t>(view.cursor2 - kZoomWidth);
  } else if (view.cursor1 + kZoomWidth > view.cursor2) {
    view.cursor2 = static_cast<std::int16_t>(view.cursor1 + kZoomWidth);
  }
  view.firstShown = view.cursor1;
  view.lastShown = view.cursor2;
}

void showReadouts(Graph& graph) {
  const GraphView& view = graph.view;
  const GraphScales& s = graph.scales;
  // Count differences in int: a sample far from the ground level cannot overflow.
  const int counts1 = graph.waveform[view.cursor1] - s.groundLevel;
  const int counts2 = graph.waveform[view.cursor2] - s.groundLevel;
  const double voltage1 = roundToStep(counts1 * s.voltsPerCount, s.voltStep);
  const double voltage2 = roundToStep(counts2 * s.voltsPerCount, s.voltStep);
  // The difference is taken between the rounded voltages, so that it agrees with the two readouts
  // beside it: with a step of 0.1, 1.44 and 2.56 show as 1.4 and 2.6, and the delta is 1.2, not
  // 1.1.
  const double voltageDelta = roundToStep(voltage2 - voltage1, s.voltStep);
  setColour(graph.surface, graph_colour::cursor1);
  printReadout(graph.console, 1, 10, "CRSR1:", voltage1);
  setColour(graph.surface, graph_colour::cursor2);
  printReadout(graph.console, 1, 33, "CRSR2:", voltage2);
  setColour(graph.surface, graph_colour::level);
  printReadout(graph.console, 1, 56, "DELTA:", voltageDelta);

  // Cursor 2's time counts one point more than its index.
  const double time1 = roundToStep(view.cursor1 * s.secondsPerPoint, s.secondsPerPoint);
  const double time2 =
      roundToStep(view.cursor2 * s.secondsPerPoint + s.secondsPerPoint, s.secondsPerPoint);
  // Because of the extra point the delta covers both end points: cursors at 100 and 199 with 2
  // uSec per point read 200 and 400, a delta of 200 for 100 points.
  const double timeDelta = roundToStep(time2 - time1, s.secondsPerPoint);
  setColour(graph.surface, graph_colour::time);
  printReadout(graph.console, 25, 10, "CRSR1:", time1);
  printReadout(graph.console, 25, 33, "CRSR2:", time2);
  printReadout(graph.console, 25, 56, "DELTA:", timeDelta);
}

void runCursorLoop(Graph& graph) {
  GraphView& view = graph.view;
  CursorMovement movement{view.cursor1, view.firstShown,
                          static_cast<std::int16_t>(view.cursor2 - 1)};
  for (;;) {
    view.readoutsPending = true;
    const std::string key = nextKey(graph);
    bool redraw = false;
    if (key == "Z") {
      zoomToCursors(view);
      redraw = true;
    } else if (key == "W") {
      view.firstShown = kFirstIndex;
      view.lastShown = kLastIndex;
      redraw = true;
    } else if (key == "V" && graph.plotMode == PlotMode::dots) {
      graph.plotMode = PlotMode::vectors;
      redraw = true;
    } else if (key == "D" && graph.plotMode == PlotMode::vectors) {
      graph.plotMode = PlotMode::dots;
      redraw = true;
    } else if (key == "S" && graph.save && graph.record != nullptr) {
      // The notice stays until the next key, which takes it away again (pollKey).
      showNotice(graph.console, kNoticeRow, graphNoticeText(graph.save(*graph.record)),
                 kNoticeColour);
    } else if (key == "R" && graph.reference != nullptr && graph.record != nullptr) {
      // The record shown becomes the reference, or stops being it.
      std::optional<WaveformRecord>& held = *graph.reference;
      if (held && *held == *graph.record) {
        held.reset();
      } else {
        // The record is copied, so the reference stays when the graph steps on to another record.
        held = *graph.record;
      }
      redraw = true;
    } else if (key == "[" || key == "]") {
      std::optional<GraphRecordStep> step;
      // Without a history function the step stays empty and beeps, just as at either end of the
      // history.
      if (graph.history) step = graph.history(key == "[" ? -1 : 1);
      if (!step) {
        beep(graph.console);
      } else if (!step->record) {
        showNotice(graph.console, kNoticeRow, graphNoticeText(step->notice), kNoticeColour);
      } else {
        // The graph shows the step's record in place of this one.
        graph.step = std::move(step);
        return;
      }
    } else if (key == "M") {
      // Written with the readouts, which every key makes due.
      graph.measurementStrip = nextStripChoice(graph, graph.measurementStrip);
    } else if (const std::optional<char> scanCode = scanCodeOf(key)) {
      handleExtendedKey(graph, movement, *scanCode);
    }
    if (redraw) {
      redrawGraph(graph);
      continue;
    }
    // Returning with graph.step empty is what tells graphWaveform to leave the graph.
    if (isKey(key, key::escape) || isKey(key, key::enter)) return;
  }
}

}  // namespace dq
