#pragma once
// The graph's measurement strips: one row of measurements between the cursors on row 2,
// chosen by the m key from a cycle (none, then each strip that can be shown, then none
// again), written when the readouts are and held back while a notice covers the row.
#include <span>
#include <string>

#include "analysis/measurement_items.h"
#include "display/graph_screen.h"

namespace dq {

inline constexpr int kStripRow = kNoticeRow;

// One strip of the cycle.
struct GraphStrip {
  // Whether the strip can be shown in this graph now; m passes over one that cannot, and
  // a chosen one that no longer can shows nothing. Null: always.
  bool (*available)(const Graph& graph) = nullptr;
  // The strip's text in the screen's character set (cut at column 80 when shown).
  std::string (*text)(const Graph& graph) = nullptr;
};

// The strips in the order of the m key: strip 1, strip 2, ...
std::span<const GraphStrip> graphStrips();

// The choice after current in the cycle: the next strip that can be shown, else 0 (none).
int nextStripChoice(const Graph& graph, int current);

// The measurements of one strip's items over cursor 1..cursor 2: "LABEL VALUE" joined by
// two blanks.
std::string measurementStripText(const Graph& graph, std::span<const MeasurementItem> items);

// Writes the chosen strip on row 2 (in the readouts' green) or, when none is chosen, takes
// an earlier strip away; while a notice covers the row nothing is written and the strip is
// due again (stripPending) for when the row is free.
void showMeasurementStrip(Graph& graph);
// Whether a notice covers the strip's row.
bool stripRowCovered(const Console& console);

}  // namespace dq
