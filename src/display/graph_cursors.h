#pragma once
// The graph's key loop: two cursors moved by the arrow and page keys, selected with F1
// and F2 and hidden with F3, zoom to the zone between them, the whole record, dots or
// vectors, the save of the record with its notice, the choice of the measurement strip,
// and the voltage and time readouts on the top and bottom text rows.
#include <cstdint>
#include <string>

#include "display/graph_screen.h"

namespace dq {

// The selected cursor's movement: the index being moved and its limits.
struct CursorMovement {
  std::int16_t position = 0;
  std::int16_t lower = 0;
  std::int16_t upper = 0;
};

// Runs the key loop until Enter or Esc. Cursor moves cost four image puts; the readouts
// are written only when no key is waiting.
void runCursorLoop(Graph& graph);

// The graph's colours by importance, for terminals that show one colour per character cell
// (so that a cursor lying on the frame, or one marker beside the other, is still seen): the
// selected cursor's level marker, the other marker, the cursor lines (and time ticks), the
// trace (and level ticks), the frame; within a rank the colour with most pixels.
void rankGraphColours(Graph& graph);
// Puts the cursor's line and level marker by exclusive-or at its index: a first call
// draws it, a second at the same index erases it. Ranks the colours for the selection.
void toggleCursor1(Graph& graph);
void toggleCursor2(Graph& graph);
// The z key: the zone between the cursors (at least 100 points) becomes the shown range.
void zoomToCursors(GraphView& view);
// Computes and prints the six readouts.
void showReadouts(Graph& graph);

}  // namespace dq
