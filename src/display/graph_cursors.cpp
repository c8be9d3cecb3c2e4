#include "display/graph_cursors.h"

#include <optional>

#include "console/screen_notice.h"
#include "display/numeric_text.h"
#include "platform/ascii_text.h"
#include "platform/keys.h"

namespace dq {
namespace {

constexpr std::int16_t kZoomWidth = 100;  // the narrowest zoomed range, in points

void printReadout(Console& console, int row, int column, const char* label, double value) {
  locateCursor(console, row, column);
  const std::string text = formatReading(value) + std::string(10, ' ');
  printText(console, std::string(label) + text.substr(0, 10));
}

// The selected cursor is erased and its movement record loaded; with the cursors hidden
// the record keeps its old values.
void loadMovement(Graph& g, CursorMovement& m) {
  GraphView& v = g.view;
  if (v.selectedCursor == 1) {
    toggleCursor1(g);
    m = {v.cursor1, v.firstShown, static_cast<std::int16_t>(v.cursor2 - 1)};
  } else if (v.selectedCursor == 2) {
    toggleCursor2(g);
    m = {v.cursor2, static_cast<std::int16_t>(v.cursor1 + 1), v.lastShown};
  }
}

std::int16_t moved(const CursorMovement& m, int by) {
  return clampToRange(m.lower, static_cast<std::int16_t>(m.position + by), m.upper);
}

void handleExtendedKey(Graph& g, CursorMovement& m, char scanCode) {
  GraphView& v = g.view;
  loadMovement(g, m);
  switch (scanCode) {
    case scan::right:
      m.position = moved(m, 1);
      break;
    case scan::left:
      m.position = moved(m, -1);
      break;
    case scan::down:
      m.position = moved(m, 10);
      break;
    case scan::up:
      m.position = moved(m, -10);
      break;
    case scan::pageDown:
      m.position = moved(m, 100);
      break;
    case scan::pageUp:
      m.position = moved(m, -100);
      break;
    case scan::end:
      m.position = m.upper;
      break;
    case scan::home:
      m.position = m.lower;
      break;
    case scan::f1:
      if (v.selectedCursor == 0) toggleCursor2(g);
      if (v.selectedCursor == 2) {
        toggleCursor2(g);
        toggleCursor1(g);
      }
      v.selectedCursor = 1;
      m.position = v.cursor1;
      break;
    case scan::f2:
      if (v.selectedCursor == 0) toggleCursor1(g);
      if (v.selectedCursor == 1) {
        toggleCursor1(g);
        toggleCursor2(g);
      }
      v.selectedCursor = 2;
      m.position = v.cursor2;
      break;
    case scan::f3:
      if (v.selectedCursor == 1) toggleCursor2(g);
      if (v.selectedCursor == 2) toggleCursor1(g);
      v.selectedCursor = 0;
      break;
    default:
      break;
  }
  if (v.selectedCursor == 1) {
    v.cursor1 = m.position;
    toggleCursor1(g);
  } else if (v.selectedCursor == 2) {
    v.cursor2 = m.position;
    toggleCursor2(g);
  }
}

// The next key, upper-cased and kept as the last key. When none is waiting the readouts
// are written once; after that the loop sleeps until a key comes.
std::string nextKey(Graph& g) {
  for (;;) {
    g.lastKey = asciiUpper(pollKey(g.console));
    if (!g.lastKey.empty()) return g.lastKey;
    if (g.view.readoutsPending) {
      showReadouts(g);
      g.view.readoutsPending = false;
      continue;
    }
    refresh(g.console);
    waitForInput(g.console, -1);
  }
}

}  // namespace

void toggleCursor1(Graph& g) {
  GraphView& v = g.view;
  xorImage(g.surface, v.cursorLine1, v.cursor1, 5);
  xorImage(g.surface, v.levelMarker1, v.firstShown + 5, g.waveform[v.cursor1]);
}

void toggleCursor2(Graph& g) {
  GraphView& v = g.view;
  xorImage(g.surface, v.cursorLine2, v.cursor2, 5);
  xorImage(g.surface, v.levelMarker2, v.firstShown + 5, g.waveform[v.cursor2]);
}

void zoomToCursors(GraphView& v) {
  if (v.lastShown - kZoomWidth < v.cursor1) {
    if (kLastIndex - kZoomWidth < v.cursor1) v.cursor1 = kLastIndex - kZoomWidth;
    v.cursor2 = static_cast<std::int16_t>(v.cursor1 + kZoomWidth);
  } else if (v.firstShown + kZoomWidth > v.cursor2) {
    if (kFirstIndex + kZoomWidth > v.cursor2) v.cursor2 = kFirstIndex + kZoomWidth;
    v.cursor1 = static_cast<std::int16_t>(v.cursor2 - kZoomWidth);
  } else if (v.cursor1 + kZoomWidth > v.cursor2) {
    v.cursor2 = static_cast<std::int16_t>(v.cursor1 + kZoomWidth);
  }
  v.firstShown = v.cursor1;
  v.lastShown = v.cursor2;
}

void showReadouts(Graph& g) {
  const GraphView& v = g.view;
  const GraphScales& s = g.scales;
  // Count differences in int: a sample far from the ground level cannot overflow.
  const int counts1 = g.waveform[v.cursor1] - s.groundLevel;
  const int counts2 = g.waveform[v.cursor2] - s.groundLevel;
  const double voltage1 = roundToStep(counts1 * s.voltsPerCount, s.voltStep);
  const double voltage2 = roundToStep(counts2 * s.voltsPerCount, s.voltStep);
  const double voltageDelta = roundToStep(voltage2 - voltage1, s.voltStep);
  setColour(g.surface, graph_colour::cursor1);
  printReadout(g.console, 1, 10, "CRSR1:", voltage1);
  setColour(g.surface, graph_colour::cursor2);
  printReadout(g.console, 1, 33, "CRSR2:", voltage2);
  setColour(g.surface, graph_colour::level);
  printReadout(g.console, 1, 56, "DELTA:", voltageDelta);

  // Cursor 2's time counts one point more than its index.
  const double time1 = roundToStep(v.cursor1 * s.secondsPerPoint, s.secondsPerPoint);
  const double time2 =
      roundToStep(v.cursor2 * s.secondsPerPoint + s.secondsPerPoint, s.secondsPerPoint);
  const double timeDelta = roundToStep(time2 - time1, s.secondsPerPoint);
  setColour(g.surface, graph_colour::time);
  printReadout(g.console, 25, 10, "CRSR1:", time1);
  printReadout(g.console, 25, 33, "CRSR2:", time2);
  printReadout(g.console, 25, 56, "DELTA:", timeDelta);
}

void runCursorLoop(Graph& g) {
  GraphView& v = g.view;
  CursorMovement movement{v.cursor1, v.firstShown, static_cast<std::int16_t>(v.cursor2 - 1)};
  for (;;) {
    v.readoutsPending = true;
    const std::string key = nextKey(g);
    bool redraw = false;
    if (key == "Z") {
      zoomToCursors(v);
      redraw = true;
    } else if (key == "W") {
      v.firstShown = kFirstIndex;
      v.lastShown = kLastIndex;
      redraw = true;
    } else if (key == "V" && g.plotMode == PlotMode::dots) {
      g.plotMode = PlotMode::vectors;
      redraw = true;
    } else if (key == "D" && g.plotMode == PlotMode::vectors) {
      g.plotMode = PlotMode::dots;
      redraw = true;
    } else if (key == "S" && g.save) {
      // The notice stays until the next key, which takes it away again (pollKey).
      showNotice(g.console, kNoticeRow, g.save(), kNoticeColour);
    } else if (const std::optional<char> scanCode = scanCodeOf(key)) {
      handleExtendedKey(g, movement, *scanCode);
    }
    if (redraw) {
      redrawGraph(g);
      continue;
    }
    if (isKey(key, key::escape) || isKey(key, key::enter)) return;
  }
}

}  // namespace dq
