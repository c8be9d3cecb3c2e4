#pragma once
// The graph screen: the key help page, the plot area with its level and time axes, labels
// in the engineering units of the display factors, the trace in dots or vectors, and the
// cursor images that the key loop puts by exclusive-or.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "analysis/measurement.h"
#include "console/console.h"
#include "display/graph_actions.h"
#include "display/graph_preparation.h"
#include "platform/graphics_surface.h"
#include "program/program_state.h"

namespace dq {

// The plot area in screen pixels, both ends included; its border runs just outside.
inline constexpr int kPlotLeft = 70;
inline constexpr int kPlotTop = 35;
inline constexpr int kPlotRight = 570;
inline constexpr int kPlotBottom = 315;
inline constexpr std::int16_t kFirstIndex = 0;   // the waveform's lowest index
inline constexpr std::int16_t kLastIndex = 511;  // and its highest

// Palette numbers of the graph.
namespace graph_colour {
inline constexpr std::uint8_t border = 1;
inline constexpr std::uint8_t time = 2;    // cursor lines, time ticks, labels and readouts
inline constexpr std::uint8_t level = 14;  // trace, level ticks and labels, voltage difference
inline constexpr std::uint8_t cursor1 = 4;
inline constexpr std::uint8_t cursor2 = 6;
inline constexpr std::uint8_t background = 0;
inline constexpr std::uint8_t reference = 3;  // cyan: no combination of the others gives it
}  // namespace graph_colour

// The row of the graph's notices (the save's, F12's) and, when none is shown, of its
// measurement strip: between the top readouts and the plot area.
inline constexpr int kNoticeRow = 2;
inline constexpr std::uint8_t kNoticeColour = 15;
// A notice's text for the graph's notice row: blanks to the row's end, so that nothing of
// a measurement strip shows beside the notice.
std::string graphNoticeText(std::string_view text);

// The state of one graph.
struct GraphView {
  std::int16_t firstShown = kFirstIndex;  // shown range of sample indices
  std::int16_t lastShown = kLastIndex;
  std::int16_t cursor1 = kFirstIndex;
  std::int16_t cursor2 = kLastIndex;
  int selectedCursor = 1;  // 1, 2, or 0 while the cursors are hidden
  bool readoutsPending = true;
  bool stripShown = false;    // row 2 holds a measurement strip
  bool stripPending = false;  // the strip is due but a notice covers its row
  // Captured anew by every redraw, because their size depends on the shown range.
  Image cursorLine1;
  Image cursorLine2;
  Image levelMarker1;
  Image levelMarker2;
};

// Everything one graph works on while it is shown.
struct Graph {
  Graph(Console& console, const RawWaveform& waveform, const GraphScales& scales,
        const MeasuredRecord& measured, PlotMode& plotMode, int& measurementStrip,
        std::string& lastKey, GraphSaveAction save = {})
      : console(console),
        surface(console.screen),
        waveform(waveform),
        scales(scales),
        measured(measured),
        plotMode(plotMode),
        measurementStrip(measurementStrip),
        lastKey(lastKey),
        save(std::move(save)) {}
  Console& console;
  GraphicsSurface surface;
  const RawWaveform& waveform;
  const GraphScales& scales;
  MeasuredRecord measured;  // the waveform with its own scale factors, for the strips
  PlotMode& plotMode;       // kept for the whole run
  int& measurementStrip;    // the strip shown (0: none); kept for the whole run
  std::string& lastKey;     // the key read last
  GraphSaveAction save;     // the S key
  GraphView view;
  // The record shown, as S saves it and r holds it; null: S and r do nothing.
  const WaveformRecord* record = nullptr;
  // Where r holds the reference trace, kept for the whole run; null: r does nothing.
  std::optional<WaveformRecord>* reference = nullptr;
  GraphHistoryStep history;  // [ and ]
  // The step that [ or ] took: the key loop ends for the graph to show its record.
  std::optional<GraphRecordStep> step;
};

// Shows the key help, waits for a key and, unless it is Esc alone, shows the graph of the
// record and runs the cursor loop until Enter or Esc; [ and ] show older and newer records
// in its place, with the cursors where they were. The graph stays on the screen
// afterwards.
void graphWaveform(Console& console, ProgramState& state, const WaveformRecord& record,
                   const GraphActions& actions = {}, GraphEnd end = GraphEnd::mainMenu);

// The key help page (text mode, cleared screen).
void showGraphKeyHelp(Console& console, GraphEnd end = GraphEnd::mainMenu);
// Switches to the graphics screen, frames the plot area and sets up the view of the whole
// record with cursor 1 selected.
void openGraphScreen(Graph& graph);
// Draws the plot area, its labels, the reference trace (when one is held), the trace and
// (unless hidden) the cursors for the current view and plot mode. A reference whose time
// range the shown one does not overlap is said in a notice.
void redrawGraph(Graph& graph);
// Whether the reference's time range (its own points and seconds) and the shown range
// have no time in common.
bool referenceOutsideShownTime(const Graph& graph, const WaveformRecord& reference);

}  // namespace dq
