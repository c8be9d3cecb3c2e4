#pragma once
// Main menu choice 7: turns the scale factors of the last acquisition into the display
// factors of the graph (engineering-prefixed units and rounding steps), chooses the ground
// level the voltages are measured from, and runs the graph on the waveform in memory.
#include <cstdint>
#include <functional>
#include <string>

#include "display/graph_actions.h"
#include "program/program_state.h"

namespace dq {

// Where Enter and Esc lead from the graph, as its key help says: back to the main menu, or
// out of the view of a waveform file, which has no menu.
enum class GraphEnd { mainMenu, view };

// The display factors of one graph; they live while the graph is shown.
struct GraphScales {
  double voltsPerCount = 0;    // volts per sample count, in voltUnit
  double voltStep = 0;         // rounding step of voltage texts, in voltUnit
  std::string voltUnit;        // prefix + "V", such as "mV"
  double secondsPerPoint = 0;  // seconds per point, in timeUnit
  double timeStep = 0;         // rounding step of the time labels, in timeUnit
  std::string timeUnit;        // prefix + "Sec", such as "uSec"
  bool groundInUse = false;
  std::int16_t groundLevel = 0;  // counts the voltages are measured from
};

// The display factors for volts per count, seconds per point and the ground reference
// (-1 or less: disabled). A factor of 0 or less has no logarithm: UnexpectedError 5.
GraphScales computeGraphScales(float verticalScale, double horizontalScale,
                               std::int16_t groundReference);

// Refuses with "No waveforms acquired yet" before any acquisition; otherwise shows the
// graph and returns when the operator leaves it (the screen is then still the graph's).
// actions are what the graph's S, [ and ] keys reach (empty: nothing); end, what its key
// help says that Enter and Esc do.
void prepareGraph(Program& program, const GraphActions& actions = {},
                  GraphEnd end = GraphEnd::mainMenu);

}  // namespace dq
