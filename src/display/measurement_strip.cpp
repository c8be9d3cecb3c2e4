/*
 * Builds the one-row text of measurements between the graph's cursors and keeps it up to date on
 * the screen. A fixed table pairs each strip's text function with an optional test of whether it
 * can be shown. The choice in the graph counts from 1, with 0 for none, and both the m key's step
 * and the drawing run the same test on it. Drawing also keeps two flags in the view: whether the
 * row holds a strip, and whether one is owed because a notice covers it.
 */
#include "display/measurement_strip.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "analysis/record_difference.h"
#include "console/value_text.h"
#include "platform/screen_model.h"

namespace dq {
namespace {

std::string levelStrip(const Graph& graph) {
  return measurementStripText(graph, kLevelItems);
}

std::string shapeStrip(const Graph& graph) {
  return measurementStripText(graph, kShapeItems);
}

bool referenceHeld(const Graph& graph) {
  return graph.reference != nullptr && graph.reference->has_value();
}

// The record shown minus the reference over the cursors: the largest difference with its
// sign, the RMS of the differences and the time of that point.
std::string referenceStrip(const Graph& graph) {
  // Needs a held reference: canShow() has run referenceHeld() before showMeasurementStrip() asks
  // for this text.
  const WaveformRecord& held = **graph.reference;
  const RecordDifference difference = compareRecords(
      graph.measured,
      measuredRecord(held.samples, held.voltsPerCount, held.secondsPerPoint, held.groundReference),
      graph.view.cursor1, graph.view.cursor2);
  if (!difference.sameTimeScale) return "dV n/a: other time scale";
  // The time is the point's index times the shown record's point spacing: index 100 at 0.000002 s
  // gives 0.0002 s.
  return "dVmax " + formatValue(difference.largest, "V", TextCharset::screen) + "  dVrms " +
         formatValue(difference.rms, "V", TextCharset::screen) + "  at " +
         formatValue(difference.index * graph.measured.secondsPerPoint, "s", TextCharset::screen);
}

// A strip's place here is its choice number less one, so a new order changes what a kept choice
// shows.
constexpr std::array<GraphStrip, 3> kStrips = {{
    {nullptr, levelStrip},
    {nullptr, shapeStrip},
    {referenceHeld, referenceStrip},
}};

bool canShow(const Graph& graph, int choice) {
  // Tested before the subtraction below, where choice 0 would wrap to a huge index.
  if (choice < 1 || choice > static_cast<int>(graphStrips().size())) return false;
  const GraphStrip& strip = graphStrips()[static_cast<std::size_t>(choice - 1)];
  return strip.available == nullptr || strip.available(graph);
}

// Writes the row's text (blanks after it), cell by cell where it differs from what the
// row shows: a cursor step changes a few digits, and the rest is neither drawn again nor
// sent to the presenter again.
void writeRow(Graph& graph, std::string_view text) {
  ScreenModel& screen = graph.console.screen;
  const std::uint8_t colour = graph_colour::time;
  setColour(graph.surface, colour);
  for (int column = 1; column <= kColumns; ++column) {
    const std::size_t at = static_cast<std::size_t>(column - 1);
    const char code = at < text.size() ? text[at] : ' ';
    // Colour counts too: the right character in another colour is written again.
    if (screen.at(kStripRow, column) == Cell{static_cast<std::uint8_t>(code), colour}) continue;
    // Skipped cells do not move the cursor, so it is placed anew for each cell written.
    locateCursor(graph.console, kStripRow, column);
    printText(graph.console, std::string_view(&code, 1));
  }
}

}  // namespace

std::span<const GraphStrip> graphStrips() {
  return kStrips;
}

int nextStripChoice(const Graph& graph, int current) {
  const int count = static_cast<int>(graphStrips().size());
  // Without a reference the cycle runs 1, 2, 0; with one it runs 1, 2, 3, 0.
  for (int choice = current + 1; choice <= count; ++choice) {
    if (canShow(graph, choice)) return choice;
  }
  return 0;
}

std::string measurementStripText(const Graph& graph, std::span<const MeasurementItem> items) {
  const Measurements m = measure(graph.measured, graph.view.cursor1, graph.view.cursor2);
  std::string text;
  for (const MeasurementItem item : items) {
    if (!text.empty()) text += "  ";
    text += itemLabel(item);
    text += ' ';
    text += formatValue(itemValue(m, item), itemUnit(item), TextCharset::screen);
  }
  return text;
}

bool stripRowCovered(const Console& console) {
  return (console.notice.shown && console.notice.row == kStripRow) ||
         (console.momentNotice.shown && console.momentNotice.row == kStripRow);
}

void showMeasurementStrip(Graph& graph) {
  GraphView& view = graph.view;
  const bool chosen = canShow(graph, graph.measurementStrip);
  // Clearing the flag here also drops a strip that was owed but has since been switched off.
  if (!chosen && !view.stripShown) {
    view.stripPending = false;
    return;
  }
  // This holds back removal as well: stripShown stays true, so a later call still blanks the row.
  if (stripRowCovered(graph.console)) {
    view.stripPending = true;
    return;
  }
  view.stripPending = false;
  if (!chosen) {
    writeRow(graph, {});
    view.stripShown = false;
    return;
  }
  const GraphStrip& strip = graphStrips()[static_cast<std::size_t>(graph.measurementStrip - 1)];
  writeRow(graph, strip.text(graph));
  view.stripShown = true;
}

}  // namespace dq
