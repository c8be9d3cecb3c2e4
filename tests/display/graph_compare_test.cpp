// The graph's keys that compare records: [ and ] show the records the history action
// gives in place of the one shown (S then saves the record shown, the one in memory stays
// as it was, nothing older beeps), and r holds the record shown as the reference, drawn
// in cyan at its own volts and seconds, clipped to the plot area, until r drops it.
#include "display/graph_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace dq::test {
namespace {

const std::string kEnter = "\r";

struct GraphCompare : GraphFixture {
  ProgramState state;
  std::optional<WaveformRecord> reference;

  WaveformRecord recordOf(const RawWaveform& samples, float vpc = 0.015625f,
                          std::int16_t ground = -1) const {
    return {samples, vpc, kSecondsPerPoint200us, ground, {}};
  }
  // Rows of the plot area's column that hold the reference's colour.
  std::set<int> cyanRows(int x) const { return rowsOfColour(x, graph_colour::reference); }
  void openWithReference() {
    waveform = constantWaveform(400);
    shownRecord = recordOf(waveform);
    open();
    graph->reference = &reference;
  }
};

TEST_F(GraphCompare, RHoldsTheRecordShownAndRAgainDropsIt) {
  openWithReference();
  EXPECT_TRUE(cyanRows(250).empty());
  runKeys({"r", kEnter});
  ASSERT_TRUE(reference);
  EXPECT_EQ(*reference, shownRecord);
  runKeys({"R", kEnter});
  EXPECT_FALSE(reference);
  // Another record held: r on the one shown makes it the reference.
  reference = recordOf(constantWaveform(100));
  runKeys({"r", kEnter});
  EXPECT_EQ(*reference, shownRecord);
}

TEST_F(GraphCompare, TheReferenceLiesAtItsOwnVoltsAndSeconds) {
  openWithReference();
  // 100 counts of 1/64 V drawn from 200 counts of 1/128 V above a ground level of 0 ...
  reference = recordOf(constantWaveform(200), 0.0078125f);
  redrawGraph(*graph);
  const std::set<int> at100 = cyanRows(250);
  EXPECT_EQ(at100, (std::set<int>{static_cast<int>(std::nearbyint((514.0 - 100) * 280 / 517))}));
  // ... the same as 300 counts measured from a ground level of 200 at the same factor.
  reference = recordOf(constantWaveform(300), 0.015625f, 200);
  redrawGraph(*graph);
  EXPECT_EQ(cyanRows(250), at100);
  // Twice the seconds per point: the reference's last point lies at index 1022, outside.
  reference->secondsPerPoint = 2 * kSecondsPerPoint200us;
  redrawGraph(*graph);
  EXPECT_FALSE(cyanRows(250).empty());
  EXPECT_TRUE(cyanRows(500).empty());  // index 511: no point of the reference there
  // Far above the plot area: clipped, nothing drawn.
  reference = recordOf(constantWaveform(30000));
  redrawGraph(*graph);
  for (int x = 0; x <= 500; x += 50) EXPECT_TRUE(cyanRows(x).empty()) << x;
}

TEST_F(GraphCompare, BracketsShowTheHistorysRecordsAndSSavesTheOneShown) {
  state.waveform = constantWaveform(300);
  const WaveformRecord inMemory = recordOf(state.waveform);
  const WaveformRecord older = recordOf(constantWaveform(50), 0.03125f);
  std::vector<int> directions;
  std::vector<WaveformRecord> saved;
  GraphActions actions;
  actions.history = [&](int direction) -> std::optional<GraphRecordStep> {
    directions.push_back(direction);
    if (direction > 0) return std::nullopt;
    return GraphRecordStep{older, "Record 1 of 2  2026-12-30 10:42:07 UTC  ATC"};
  };
  actions.save = [&](const WaveformRecord& record) {
    saved.push_back(record);
    return std::string("Saved");
  };
  sc.presenter.arrive({" "});
  sc.presenter.arrive({"]"});
  sc.presenter.arrive({"["});
  sc.presenter.arrive({"s"});
  sc.presenter.arrive({kEnter});
  graphWaveform(sc.console, state, inMemory, actions);
  EXPECT_EQ(directions, (std::vector<int>{1, -1}));
  EXPECT_EQ(sc.presenter.beeps, 1);  // nothing newer
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], older);
  EXPECT_EQ(state.waveform, constantWaveform(300));
  // The readouts are the older record's, by its own factors: 50 counts of 1/32 V.
  EXPECT_EQ(text(1, 16, 6), " 1.562");
}

}  // namespace
}  // namespace dq::test
