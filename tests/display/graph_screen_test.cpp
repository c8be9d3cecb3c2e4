#include "display/graph_screen.h"

#include <gtest/gtest.h>

#include "display/graph_fixture.h"

namespace dq::test {
namespace {

using GraphScreen = GraphFixture;

TEST_F(GraphScreen, BorderFramesThePlotArea) {
  waveform = dampedSine();
  open();
  for (int x = 69; x <= 571; ++x) {
    EXPECT_EQ(screen().pixel(x, 34), 1) << x;
    EXPECT_EQ(screen().pixel(x, 316), 1) << x;
  }
  for (int y = 34; y <= 316; ++y) {
    EXPECT_EQ(screen().pixel(69, y), 1) << y;
    EXPECT_EQ(screen().pixel(571, y), 1) << y;
  }
  // Nothing of the graph is drawn outside the plot area except text and the border.
  for (int y = 28; y < 322; ++y) {
    for (int x = 64; x < 69; ++x) EXPECT_EQ(screen().pixel(x, y), 0) << x << "," << y;
  }
}

TEST_F(GraphScreen, LevelLabelsOfTheWholeRecord) {
  open();
  EXPECT_EQ(text(1, 1, 2), "V ");
  EXPECT_EQ(text(23, 1, 8), "       0");
  EXPECT_EQ(text(19, 1, 8), "   1.596");  // 102.2 * 0.015625 = 1.596875 -> 1.59688, cut
  EXPECT_EQ(text(15, 1, 8), "   3.193");
  EXPECT_EQ(text(11, 1, 8), "   4.790");
  EXPECT_EQ(text(7, 1, 8), "   6.387");
  EXPECT_EQ(text(3, 1, 8), "   7.984");  // the sixth level is exactly 511
  for (int row : {2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22}) {
    EXPECT_EQ(text(row, 1, 8), std::string(8, ' ')) << row;
  }
  // Labels are yellow.
  EXPECT_EQ(screen().at(23, 8).colour, 14);
}

TEST_F(GraphScreen, TimeLabelsOfTheWholeRecord) {
  open();
  // Each label begins with the blank of its text, at columns 8, 20, 32, 45, 57 and 69.
  const std::string row24 = rowText(screen(), 24);
  EXPECT_EQ(row24.substr(7, 2), " 0");
  EXPECT_EQ(row24.substr(19, 5), " .390");
  EXPECT_EQ(row24.substr(31, 5), " .781");
  EXPECT_EQ(row24.substr(44, 6), " 1.171");
  EXPECT_EQ(row24.substr(56, 6), " 1.562");
  EXPECT_EQ(row24.substr(68, 6), " 1.953");
  std::string rest = row24;
  for (int start : {7, 19, 31, 44, 56, 68}) {
    for (int i = start; i < start + 6 && i < 80; ++i) rest[i] = ' ';
  }
  EXPECT_EQ(rest, std::string(80, ' '));
  EXPECT_EQ(text(25, 73, 4), "mSec");
  EXPECT_EQ(screen().at(24, 22).colour, 2);
  EXPECT_EQ(screen().at(25, 73).colour, 2);
}

TEST_F(GraphScreen, TimeTicksOfAZoomedRangeCountFromIndexZero) {
  waveform = constantWaveform(256);
  open();
  view().cursor1 = 200;
  view().cursor2 = 300;
  zoomToCursors(view());
  ASSERT_EQ(view().firstShown, 200);
  ASSERT_EQ(view().lastShown, 300);
  redrawGraph(*graph);
  // tickStep = 101 / 5.12 = 19.7265629...: ticks at 216.99, 236.72, 256.45, 276.17, 295.90
  // -> pixels round((x - 200) * 5).
  EXPECT_EQ(columnsOfColour(277, 2), (std::set<int>{85, 184, 282, 381, 479}));
  // The upper ticks reach from 505.89 to 511 (pixels 4 to 2).
  EXPECT_EQ(columnsOfColour(3, 2), (std::set<int>{85, 184, 282, 381, 479}));
  EXPECT_EQ(rowsOfColour(85, 2), (std::set<int>{2, 3, 4, 276, 277, 278}));
  // Level ticks reach to leftTickEnd = 201 and from rightTickEnd = 299.
  EXPECT_EQ(plot(5, 278), 14);
  EXPECT_EQ(plot(6, 278), 0);
  EXPECT_EQ(plot(495, 278), 14);
  EXPECT_EQ(plot(494, 278), 0);
  // Labels at the ticks' columns: roundToInteger(pixel / 8) + 8.
  const std::string row24 = rowText(screen(), 24);
  EXPECT_EQ(row24.substr(18, 5), " .847");  // 216.99 points
  EXPECT_EQ(row24.find_first_not_of(' '), 19u);
}

TEST_F(GraphScreen, GroundLevelTicksCountBothWaysFromTheGround) {
  scales = computeGraphScales(0.015625f, kSecondsPerPoint200us, 256);
  waveform = constantWaveform(0);
  open();
  // Levels 256, 153.8, 51.6, 358.2, 460.4; not 0 and not 511.
  EXPECT_EQ(rowsOfColour(2, 14, 0, 270), (std::set<int>{29, 84, 140, 195, 250}));
  EXPECT_EQ(rowsOfColour(498, 14, 0, 270), (std::set<int>{29, 84, 140, 195, 250}));
  const auto label = [&](int row) { return text(row, 1, 8); };
  // row = floor(pixel(y - 7) / 14) + 3
  EXPECT_EQ(label(13), "       0");
  EXPECT_EQ(label(17), "  -1.596");
  EXPECT_EQ(label(21), "  -3.193");
  EXPECT_EQ(label(9), "   1.596");
  EXPECT_EQ(label(5), "   3.193");
  EXPECT_EQ(label(23), std::string(8, ' '));
  EXPECT_EQ(label(3), std::string(8, ' '));
}

TEST_F(GraphScreen, CursorImagesCarryTheirDashStyles) {
  open();
  const GraphView& v = view();
  // Lines: captured from count 5 (pixel 276) up to 506 (pixel 4); the line was traced
  // from count 0 (pixel 278) upward, so pixel y has step 278 - y.
  ASSERT_EQ(v.cursorLine1.width, 1);
  ASSERT_EQ(v.cursorLine1.height, 273);
  ASSERT_EQ(v.cursorLine2.height, 273);
  for (int r = 0; r < 273; ++r) {
    const int step = 278 - (4 + r);
    const bool on1 = (0xF0F0 >> (15 - step % 16)) & 1;
    EXPECT_EQ(v.cursorLine1.at(0, r), on1 ? 2 : 0) << r;
    EXPECT_EQ(v.cursorLine2.at(0, r), on1 ? 0 : 2) << r;
  }
  // Markers: captured from index 5 (pixel 5) to 506 (pixel 495) of a line from index 0.
  ASSERT_EQ(v.levelMarker1.width, 491);
  ASSERT_EQ(v.levelMarker1.height, 1);
  for (int c = 0; c < 491; ++c) {
    const int step = 5 + c;
    EXPECT_EQ(v.levelMarker1.at(c, 0), (0xF000 >> (15 - step % 16)) & 1 ? 4 : 0) << c;
    EXPECT_EQ(v.levelMarker2.at(c, 0), (0x00F0 >> (15 - step % 16)) & 1 ? 6 : 0) << c;
  }
  // The capture lines are erased again: a cursor column shows only its cursor image.
  EXPECT_EQ(plot(250, 150), 0);
}

TEST_F(GraphScreen, CursorsStandOnTheirSamples) {
  waveform = constantWaveform(100);
  open();
  // Cursor 1 at index 0 (pixel column 0), cursor 2 at 511 (column 500), markers at the
  // height of sample 100: pixel round(414 * 280 / 517) = 224.
  // Line 1 (0xF0F0) from pixel 278 upward: steps 4..7 (pixels 274..271) are gaps.
  EXPECT_EQ(plot(0, 276), 0);  // the green time tick at index 0 under the green dash
  EXPECT_EQ(plot(0, 275), 2);
  EXPECT_EQ(plot(0, 274), 0);
  EXPECT_EQ(plot(0, 270), 2);
  // Line 2 (0x0F0F) is the complement.
  EXPECT_EQ(plot(500, 276), 0);
  EXPECT_EQ(plot(500, 274), 2);
  // The markers start at index 5 with step 5 of their styles: red (0xF000) at steps
  // 16..19, brown (0x00F0) at steps 8..11, both over the yellow trace.
  EXPECT_EQ(plot(5, 224), 14);
  EXPECT_EQ(plot(9, 224), 6 ^ 14);
  EXPECT_EQ(plot(13, 224), 14);
  EXPECT_EQ(plot(16, 224), 4 ^ 14);
  EXPECT_EQ(plot(495, 224), 14);  // the marker ends at index 506
  EXPECT_EQ(plot(496, 224), 14);
}

TEST_F(GraphScreen, TwoTogglesRestoreTheScreenExactly) {
  waveform = dampedSine();
  open();
  const auto before = screen().pixels;
  toggleCursor1(*graph);
  EXPECT_NE(screen().pixels, before);
  toggleCursor1(*graph);
  EXPECT_EQ(screen().pixels, before);
  toggleCursor2(*graph);
  toggleCursor1(*graph);
  toggleCursor2(*graph);
  toggleCursor1(*graph);
  EXPECT_EQ(screen().pixels, before);
}

TEST_F(GraphScreen, MarkersOfSamplesOutsideTheCountRangeAreClippedAndStillRestore) {
  waveform = dampedSine();
  waveform[0] = 32767;
  waveform[511] = -600;
  scales = computeGraphScales(0.015625f, kSecondsPerPoint200us, 0);
  open();
  const auto withCursors = screen().pixels;
  // The markers lie far outside: only the cursor lines are drawn, so toggling them
  // changes only their columns.
  toggleCursor1(*graph);
  toggleCursor2(*graph);
  for (int y = 0; y <= 280; ++y) {
    for (int x = 1; x < 500; ++x) {
      EXPECT_EQ(plot(x, y), withCursors[(kPlotTop + y) * kPixelWidth + kPlotLeft + x])
          << x << "," << y;
    }
  }
  toggleCursor1(*graph);
  toggleCursor2(*graph);
  EXPECT_EQ(screen().pixels, withCursors);
}

TEST_F(GraphScreen, DotsAndVectorsDrawTheSamplesOfTheShownRange) {
  waveform = constantWaveform(100);
  waveform[250] = 200;
  open();
  // Dots: the column of index 250 (pixel 245) has the yellow dot at 200 and no line.
  const int x = 245;
  EXPECT_EQ(plot(x, worldToPixelY(graph->surface, 200)), 14);
  EXPECT_EQ(plot(x, 180), 0);
  plotMode = PlotMode::vectors;
  redrawGraph(*graph);
  for (int y = worldToPixelY(graph->surface, 200); y <= worldToPixelY(graph->surface, 100); ++y) {
    EXPECT_EQ(plot(x, y) == 14 || plot(x - 1, y) == 14 || plot(x + 1, y) == 14, true) << y;
  }
  // Samples far outside the count range are clipped to the plot area.
  waveform[100] = -32768;
  waveform[101] = 32767;
  redrawGraph(*graph);
  EXPECT_EQ(screen().pixel(69, 34), 1);
  EXPECT_EQ(screen().pixel(kPlotLeft + 98, 316), 1);
  EXPECT_EQ(screen().pixel(kPlotLeft + 98, 317), 0);
}

struct GraphWaveformTest : GraphFixture {
  ProgramState state;
  void SetUp() override { state.waveform = dampedSine(); }
  WaveformRecord record() const {
    return {state.waveform, verticalScale, kSecondsPerPoint200us, groundReference, {}};
  }
  void run() { graphWaveform(sc.console, state, record()); }
};

TEST_F(GraphWaveformTest, ShowsTheKeyHelpThenTheGraph) {
  sc.presenter.arrive({" "});
  sc.presenter.arrive({"\r"});
  run();
  EXPECT_EQ(screen().mode, ScreenMode::graphics);
  EXPECT_EQ(state.lastKey, "\r");
  EXPECT_EQ(text(25, 10, 6), "CRSR1:");
}

TEST_F(GraphWaveformTest, EscapeAtTheFirstPromptLeavesBeforeTheScreenChanges) {
  sc.presenter.arrive({"\x1b"});
  run();
  EXPECT_EQ(screen().mode, ScreenMode::text);
  EXPECT_EQ(state.lastKey, "\x1b");
  const std::vector<std::string> expected = {
      "Position the CURSORS to set the time window for analysis:",
      "",
      "       F1 - Select CURSOR 1",
      "       F2 - Select CURSOR 2",
      "       F3 - Hide CURSORS",
      "",
      "       \x1b\x1a - Move the selected CURSOR by 1 point",
      "       \x18\x19 - Move the selected CURSOR by 10 points",
      "PgUp PgDn - Move the selected CURSOR by 100 points",
      " Home End - Move the selected CURSOR to beginning or end",
      "",
      "    Enter - Return to main menu",
      "",
      "      ESC - Return to main menu",
      "",
      "        z - Zoom time zone",
      "        w - Whole time zone",
      "        d - Dots",
      "        v - Vectors",
      "        s - Save waveform to file",
      "  m r [ ] - Measurements, reference, older and newer records",
      "",
      "Ready to graph waveform",
      "Press <Space Bar> to continue",
  };
  const auto rows = sc.rows();
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << i;
}

// The view of a waveform file has no menu: its key help says that Enter and Esc end it.
TEST_F(GraphWaveformTest, TheViewsKeyHelpSaysEnterAndEscEndIt) {
  sc.presenter.arrive({"\x1b"});
  graphWaveform(sc.console, state, record(), {}, GraphEnd::view);
  const auto rows = sc.rows();
  EXPECT_EQ(rows[11], "    Enter - End the view");
  EXPECT_EQ(rows[13], "      ESC - End the view");
}

TEST_F(GraphWaveformTest, AnExtendedKeyStartingWithEscapeIsNotEscape) {
  // Only Esc alone leaves; any other key, F1 for example, shows the graph.
  sc.presenter.arrive({extendedKey(scan::f1)});
  sc.presenter.arrive({"\x1b"});
  run();
  EXPECT_EQ(screen().mode, ScreenMode::graphics);
}

TEST_F(GraphWaveformTest, PlotModeIsKeptForTheNextGraph) {
  sc.presenter.arrive({" "});
  sc.presenter.arrive({"v"});
  sc.presenter.arrive({"\r"});
  run();
  EXPECT_EQ(state.plotMode, PlotMode::vectors);
  sc.presenter.arrive({" "});
  sc.presenter.arrive({"\x1b"});
  run();
  EXPECT_EQ(state.plotMode, PlotMode::vectors);
}

}  // namespace
}  // namespace dq::test
