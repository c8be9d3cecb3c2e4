/*
 * Plays key sequences into the graph's cursor loop and checks the cursor indexes and shown range
 * in the view, the readouts in text rows 1 and 25, and the pixels of the plot area. A key moves a
 * cursor, changes the range or the plot mode, or saves; the readouts follow once no more keys
 * wait. Moves change the picture in place, so several tests compare it with a full redraw of the
 * same view on a second console. View, plot mode and screen last from one run of the loop to the
 * next within a test, until open() starts afresh.
 */
#include "display/graph_cursors.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "display/graph_fixture.h"
#include "platform/pictures/cell_picture.h"

namespace dq::test {
namespace {

const std::string kRight = extendedKey(scan::right);
const std::string kLeft = extendedKey(scan::left);
const std::string kDown = extendedKey(scan::down);
const std::string kUp = extendedKey(scan::up);
const std::string kPageDown = extendedKey(scan::pageDown);
const std::string kPageUp = extendedKey(scan::pageUp);
const std::string kEnd = extendedKey(scan::end);
const std::string kHome = extendedKey(scan::home);
const std::string kF1 = extendedKey(scan::f1);
const std::string kF2 = extendedKey(scan::f2);
const std::string kF3 = extendedKey(scan::f3);
// Enter or Esc has to end a sequence, since the loop leaves for nothing else; a script that runs
// out of keys without one ends in a std::runtime_error, which the save test uses on purpose.
const std::string kEnter = "\r";
const std::string kEsc = "\x1b";

// SetUp opens the graph on a damped sine. A test that changes the waveform or the scales calls
// open() again afterwards, so that the graph is drawn from the new values.
struct CursorLoop : GraphFixture {
  void SetUp() override {
    waveform = dampedSine();
    open();
  }
  // The 10 characters after a readout's label.
  std::string readout(int row, int column) const { return text(row, column + 6, 10); }
  // The plot area as a fresh redraw of the same view shows it.
  std::vector<std::uint8_t> freshPlotArea() {
    // The second console starts as a copy of the present screen, and the plot mode is copied too,
    // so the redraw leaves the fixture's own screen and mode as they were. The view must be
    // assigned before redrawGraph, which draws from it. Pixels left over from a cursor move then
    // show up as a difference.
    auto copy = std::make_unique<testing::ScriptedConsole>();
    copy->console.screen = screen();
    std::string key;
    PlotMode mode = plotMode;
    int strip = 0;
    Graph other(copy->console, waveform, scales, graph->measured, mode, strip, key);
    setViewport(other.surface, kPlotLeft, kPlotTop, kPlotRight, kPlotBottom, graph_colour::border);
    other.view = view();
    redrawGraph(other);
    return plotPixels(copy->console.screen);
  }
  static std::vector<std::uint8_t> plotPixels(const ScreenModel& s) {
    std::vector<std::uint8_t> out;
    for (int y = kPlotTop; y <= kPlotBottom; ++y) {
      for (int x = kPlotLeft; x <= kPlotRight; ++x) out.push_back(s.pixel(x, y));
    }
    return out;
  }
};

TEST_F(CursorLoop, StartReadoutsOfA200MicrosecondRecord) {
  runKeysOneByOne({kEnter});
  EXPECT_EQ(view().cursor1, 0);
  EXPECT_EQ(view().cursor2, 511);
  EXPECT_EQ(view().selectedCursor, 1);
  EXPECT_EQ(text(25, 10, 6), "CRSR1:");
  EXPECT_EQ(readout(25, 10), " 0        ");
  EXPECT_EQ(text(25, 33, 6), "CRSR2:");
  // The time is cut, not rounded: 512 points give 1.99999, shown as 1.999. Cursor 2 at index 511
  // counts 512 points, while cursor 1 at index 0 counts none.
  EXPECT_EQ(readout(25, 33), " 1.999    ");  // 512 points of 0.00390624994 mSec
  EXPECT_EQ(text(25, 56, 6), "DELTA:");
  EXPECT_EQ(readout(25, 56), " 1.999    ");
  EXPECT_EQ(text(25, 73, 4), "mSec");
  EXPECT_EQ(screen().at(25, 10).colour, 2);
  EXPECT_EQ(screen().at(1, 10).colour, 4);
  EXPECT_EQ(screen().at(1, 33).colour, 6);
  EXPECT_EQ(screen().at(1, 56).colour, 14);
}

TEST_F(CursorLoop, VoltagesAreMeasuredFromTheGroundLevel) {
  scales = computeGraphScales(0.015625f, kSecondsPerPoint200us, 256);
  waveform[0] = 300;
  waveform[1] = 256;
  waveform[511] = 200;
  open();
  runKeysOneByOne({kEnter});
  // Counts from the ground level of 256 times 0.015625 V: 300 gives 44 counts or 0.6875, and 200
  // gives -56 counts or -0.875. The difference is cursor 2 minus cursor 1, -1.5625, also cut
  // towards zero.
  EXPECT_EQ(readout(1, 10), " .687     ");  // 0.6875 cut to three decimals
  EXPECT_EQ(readout(1, 33), "-.875     ");
  EXPECT_EQ(readout(1, 56), "-1.562    ");
  runKeysOneByOne({kRight, kEnter});
  EXPECT_EQ(readout(1, 10), " 0        ");
}

TEST_F(CursorLoop, ReadoutsWaitUntilNoKeyIsWaiting) {
  runKeys({kRight, kRight, kRight, kEnter});
  EXPECT_EQ(view().cursor1, 3);
  EXPECT_EQ(text(25, 10, 6), "      ");  // keys kept arriving: no readouts yet
  EXPECT_EQ(text(1, 10, 6), "      ");
  // This Enter arrives only when the loop has run out of keys, so the readouts are written before
  // it leaves.
  sc.presenter.arrive({kEnter});
  runCursorLoop(*graph);
  EXPECT_EQ(readout(25, 10), " .011     ");  // 3 * 0.00390625
}

TEST_F(CursorLoop, MovementKeysAndTheirLimits) {
  struct Case {
    std::vector<std::string> keys;
    std::int16_t cursor1;
    std::int16_t cursor2;
  };
  // Left and Right move by 1, Up and Down by 10, the Page keys by 100. With F2 and six Page Ups
  // cursor 2 goes from 511 to 11 in five steps, and the sixth stops at 1, just after cursor 1 at
  // 0.
  const Case cases[] = {
      {{kRight}, 1, 511},
      {{kRight, kRight, kLeft}, 1, 511},
      {{kLeft}, 0, 511},
      {{kDown, kDown}, 20, 511},
      {{kDown, kUp}, 0, 511},
      {{kPageDown, kPageDown}, 200, 511},
      {{kDown, kDown, kDown, kPageUp}, 0, 511},  // Page Up at 30 stops at the first shown
      {{kEnd}, 510, 511},                        // cursor 1 stops before cursor 2
      {{kEnd, kRight, kPageDown}, 510, 511},
      {{kF2, kHome}, 0, 1},  // cursor 2 stops after cursor 1
      {{kF2, kLeft, kLeft}, 0, 509},
      {{kF2, kPageUp, kPageUp, kPageUp, kPageUp, kPageUp, kPageUp}, 0, 1},
      {{kF2, kHome, kF1, kEnd}, 0, 1},
      {{kPageDown, kF2, kHome, kEnd}, 100, 511},
      {{kF3, kRight, kDown}, 0, 511},       // hidden cursors do not move
      {{kRight, kF3, kF2, kLeft}, 1, 510},  // F2 takes its record from cursor 2
  };
  for (const Case& c : cases) {
    // Puts the cursors back to 0 and 511; otherwise each case would start where the last one
    // ended.
    open();
    auto keys = c.keys;
    keys.push_back(kEnter);
    runKeys(keys);
    EXPECT_EQ(view().cursor1, c.cursor1) << ::testing::PrintToString(c.keys);
    EXPECT_EQ(view().cursor2, c.cursor2) << ::testing::PrintToString(c.keys);
  }
}

TEST_F(CursorLoop, NeighbouringCursorsDifferByTwoPointsOfTime) {
  runKeysOneByOne({kF2, kHome, kEnter});
  EXPECT_EQ(view().cursor2, 1);
  EXPECT_EQ(readout(25, 33), " .007     ");  // 2 * 0.00390625 = 0.0078125
  EXPECT_EQ(readout(25, 56), " .007     ");
}

// The capitals G, H, I, K, M, O, P and Q are the second characters of the PC's extended codes for
// these keys.
TEST_F(CursorLoop, LowerCaseSecondCharactersActAsTheirCapitals) {
  struct Case {
    char second;
    std::int16_t cursor1;
  };
  // From cursor 1 at 150: g Home, h up, i Page Up, k left, m right, o End, p down, q Page Down.
  for (const Case& c : {Case{'g', 0}, Case{'h', 140}, Case{'i', 50}, Case{'k', 149}, Case{'m', 151},
                        Case{'o', 510}, Case{'p', 160}, Case{'q', 250}}) {
    open();
    // Page Down and five Downs bring cursor 1 to 100 + 50 = 150, far enough from both limits for
    // each single step to show its full size.
    runKeys({kPageDown, kDown, kDown, kDown, kDown, kDown, extendedKey(c.second), kEnter});
    EXPECT_EQ(view().cursor1, c.cursor1) << c.second;
  }
}

TEST_F(CursorLoop, CursorMoveMatchesAFreshRedraw) {
  // Cursor 1 goes 0, 1, 11; cursor 2 goes 511, 411, 410. Both cursors move, so traces left by
  // either would show in the comparison.
  runKeysOneByOne({kRight, kDown, kF2, kPageUp, kLeft, kEnter});
  EXPECT_EQ(view().cursor1, 11);
  EXPECT_EQ(view().cursor2, 410);
  EXPECT_EQ(plotPixels(screen()), freshPlotArea());
}

TEST_F(CursorLoop, F3HidesBothCursorsAndF1ShowsThemAgain) {
  const auto withCursors = plotPixels(screen());
  // Toggling a cursor twice brings its pixels back, so the two pairs of calls give a picture
  // without cursors and leave the screen as the loop expects it.
  toggleCursor1(*graph);
  toggleCursor2(*graph);
  const auto withoutCursors = plotPixels(screen());
  toggleCursor1(*graph);
  toggleCursor2(*graph);

  runKeys({kF3, kEnter});
  EXPECT_EQ(view().selectedCursor, 0);
  EXPECT_EQ(plotPixels(screen()), withoutCursors);
  // The second F3 comes while the cursors are already hidden; it must not toggle them back into
  // view.
  runKeys({kRight, kPageDown, kEnd, kF3, kEnter});  // nothing moves or shows
  EXPECT_EQ(plotPixels(screen()), withoutCursors);
  runKeys({kF1, kEnter});
  EXPECT_EQ(view().selectedCursor, 1);
  EXPECT_EQ(plotPixels(screen()), withCursors);
  runKeys({kF3, kF2, kEnter});
  EXPECT_EQ(view().selectedCursor, 2);
  EXPECT_EQ(plotPixels(screen()), withCursors);
  runKeys({kF1, kF2, kF1, kEnter});
  EXPECT_EQ(plotPixels(screen()), withCursors);
}

TEST_F(CursorLoop, RedrawWhileHiddenKeepsTheCursorsHidden) {
  // Cursor 1 stands at 1 when z is pressed, so the range becomes 1 to 511 even though the cursors
  // are hidden.
  runKeys({kRight, kF3, "z", kEnter});
  EXPECT_EQ(view().selectedCursor, 0);
  EXPECT_EQ(view().firstShown, 1);
  EXPECT_EQ(view().lastShown, 511);
  const auto hidden = plotPixels(screen());
  EXPECT_EQ(hidden, freshPlotArea());  // a redraw of hidden cursors draws none
  // If the redraw had drawn the hidden cursors, toggling would now erase them. The second pair of
  // toggles hides them again before F2 has to show them.
  toggleCursor1(*graph);
  toggleCursor2(*graph);
  EXPECT_NE(plotPixels(screen()), hidden);  // so the next F1 or F2 can show them
  toggleCursor1(*graph);
  toggleCursor2(*graph);
  runKeys({kF2, kEnter});
  EXPECT_EQ(view().selectedCursor, 2);
  EXPECT_EQ(plotPixels(screen()), freshPlotArea());
}

// In a picture of one colour per character cell the cursors stay seen: the cells of a
// cursor line lying on the frame show its green, and where the two level markers share
// cells the selected cursor's colour shows.
TEST_F(CursorLoop, CharacterCellsShowTheCursorsFirstAndTheSelectedMarkerFirstOfAll) {
  // The markers a pixel apart, in one row of cells, away from the trace.
  waveform.fill(100);
  // Indexes 0 and 511 are where the two cursors open, so their level markers lie at 300 and 302
  // while the rest of the trace stays down at 100.
  waveform[0] = 300;
  waveform[511] = 302;
  open();
  // Lists the cells, as column and row counted from 0, whose pixels include every one of the given
  // colours.
  auto cellsWith = [&](std::initializer_list<std::uint8_t> colours) {
    std::vector<std::pair<int, int>> found;
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        std::set<std::uint8_t> in;
        for (int dy = 0; dy < kCellHeight; ++dy) {
          for (int dx = 0; dx < kCellWidth; ++dx) {
            in.insert(screen().pixel(column * kCellWidth + dx, row * kCellHeight + dy));
          }
        }
        bool all = true;
        for (std::uint8_t c : colours) all = all && in.count(c) > 0;
        if (all) found.emplace_back(column, row);
      }
    }
    return found;
  };
  // Gives the one colour a cell gets in the picture, chosen with the screen's present colour rank.
  auto shown = [&](std::pair<int, int> cell) {
    return pictureCell(screen().pixels, cell.first, cell.second, screen().colourRank).colour;
  };
  const auto onFrame = cellsWith({graph_colour::border, graph_colour::time});
  // The size checks keep the loops below from passing on an empty list.
  ASSERT_GT(onFrame.size(), 30u);
  for (const auto& cell : onFrame) EXPECT_EQ(shown(cell), graph_colour::time) << cell.first;
  const auto bothMarkers = cellsWith({graph_colour::cursor1, graph_colour::cursor2});
  ASSERT_GT(bothMarkers.size(), 20u);
  for (const auto& cell : bothMarkers) EXPECT_EQ(shown(cell), graph_colour::cursor1);
  // F2 moves neither marker, so the list of cells still holds; only the colour that wins in them
  // changes.
  runKeys({kF2, kEnter});
  for (const auto& cell : bothMarkers) EXPECT_EQ(shown(cell), graph_colour::cursor2);
}

TEST(ZoomToCursors, ZoneBetweenTheCursorsOfAtLeast100Points) {
  struct Case {
    std::int16_t first, last, cursor1, cursor2;
    std::int16_t shownFirst, shownLast;
  };
  // A span of 100 or more is kept; a shorter one grows to 100 within 0 to 511. So 300 and 350 give
  // 300 to 400, 450 and 500 give 411 to 511, and 5 and 50 give 0 to 100. When 300 to 400 is
  // already shown, the same cursors give 250 to 350 instead, ending at cursor 2.
  const Case cases[] = {
      {0, 511, 300, 350, 300, 400}, {0, 511, 450, 500, 411, 511},   {0, 511, 5, 50, 0, 100},
      {0, 511, 100, 300, 100, 300}, {300, 400, 300, 350, 250, 350}, {0, 511, 0, 511, 0, 511},
      {0, 511, 410, 411, 410, 510},
  };
  for (const Case& c : cases) {
    GraphView v;
    v.firstShown = c.first;
    v.lastShown = c.last;
    v.cursor1 = c.cursor1;
    v.cursor2 = c.cursor2;
    zoomToCursors(v);
    EXPECT_EQ(v.firstShown, c.shownFirst) << c.cursor1 << " " << c.cursor2;
    EXPECT_EQ(v.lastShown, c.shownLast) << c.cursor1 << " " << c.cursor2;
    // Zooming also moves the cursors to the ends of the new range, so their old positions are
    // lost.
    EXPECT_EQ(v.cursor1, v.firstShown);
    EXPECT_EQ(v.cursor2, v.lastShown);
  }
}

TEST_F(CursorLoop, ZoomAndWholeRecordKeys) {
  // Cursors to 300 and 350, then z: 300 to 400; then to 300 and 350 again, z: 250 to 350.
  runKeys(
      {kPageDown, kPageDown, kPageDown, kF2, kPageUp, kUp, kUp, kUp, kUp, kUp, kUp, kLeft, kEnter});
  // Three Page Downs give 300. Cursor 2 goes from 511 to 411 by Page Up, to 351 by six Ups and to
  // 350 by Left. The zoom results below depend on these exact places.
  ASSERT_EQ(view().cursor1, 300);
  ASSERT_EQ(view().cursor2, 350);
  runKeys({"z", kEnter});
  EXPECT_EQ(view().firstShown, 300);
  EXPECT_EQ(view().lastShown, 400);
  EXPECT_EQ(text(25, 73, 4), "mSec");
  // The zoom put cursor 2 at 400 and F2 still has it selected, so five Ups bring it to 350.
  runKeys({kUp, kUp, kUp, kUp, kUp, kEnter});
  ASSERT_EQ(view().cursor2, 350);
  runKeys({"Z", kEnter});
  EXPECT_EQ(view().firstShown, 250);
  EXPECT_EQ(view().lastShown, 350);
  EXPECT_EQ(plotPixels(screen()), freshPlotArea());
  // Cursor 1 cannot leave the zoomed range.
  runKeys({kF1, kPageUp, kEnter});
  EXPECT_EQ(view().cursor1, 250);
  // Unlike z, w opens the range without moving the cursors.
  runKeys({"w", kEnter});
  EXPECT_EQ(view().firstShown, 0);
  EXPECT_EQ(view().lastShown, 511);
  EXPECT_EQ(view().cursor1, 250);
  EXPECT_EQ(view().cursor2, 350);
  EXPECT_EQ(plotPixels(screen()), freshPlotArea());
  runKeys({kPageUp, kPageUp, kPageUp, kEnter});  // the whole range is open again
  EXPECT_EQ(view().cursor1, 0);
}

TEST_F(CursorLoop, DotsAndVectorsKeys) {
  runKeys({"v", kEnter});
  EXPECT_EQ(plotMode, PlotMode::vectors);
  EXPECT_EQ(plotPixels(screen()), freshPlotArea());
  const auto vectors = plotPixels(screen());
  runKeys({"V", "v", kEnter});  // v in vector mode changes nothing
  EXPECT_EQ(plotMode, PlotMode::vectors);
  EXPECT_EQ(plotPixels(screen()), vectors);
  runKeys({"d", kEnter});
  EXPECT_EQ(plotMode, PlotMode::dots);
  EXPECT_NE(plotPixels(screen()), vectors);
  runKeys({"D", kEnter});
  EXPECT_EQ(plotMode, PlotMode::dots);
}

// The graph's text cells and pixels, to compare two moments of it.
struct GraphPicture {
  // Both parts are compared because a notice changes the text cells as well as the pixels;
  // equality needs both to match.
  std::array<Cell, kRows * kColumns> cells;
  std::array<std::uint8_t, kPixelWidth * kPixelHeight> pixels;
  bool operator==(const GraphPicture&) const = default;
};

TEST_F(CursorLoop, SSavesThroughTheGivenActionWithANoticeThatCoversNothingUntilTheNextKey) {
  int saves = 0;
  graph->save = [&](const WaveformRecord&) {
    ++saves;
    return std::string("Not saved: disk full (error 61)");
  };
  auto picture = [&] { return GraphPicture{screen().cells, screen().pixels}; };
  // With no key to read the loop ends by exception, which leaves the screen as a waiting user sees
  // it. Ending with Enter would not do after the s below, since that key would take the notice
  // away before it could be examined.
  EXPECT_THROW(runKeysOneByOne({}), std::runtime_error);  // idle, the readouts written
  const GraphPicture before = picture();

  EXPECT_THROW(runKeysOneByOne({"s"}), std::runtime_error);
  EXPECT_EQ(saves, 1);
  const GraphPicture noticed = picture();
  EXPECT_EQ(text(2, 1, 32), "Not saved: disk full (error 61) ");
  EXPECT_EQ(screen().at(2, 1).colour, 15);
  // Only row 2 changed: the readouts, labels and the plot area are as they were.
  for (int row = 1; row <= kRows; ++row) {
    if (row == 2) continue;
    for (int column = 1; column <= kColumns; ++column) {
      ASSERT_EQ(noticed.cells[(row - 1) * kColumns + column - 1],
                before.cells[(row - 1) * kColumns + column - 1]);
    }
  }
  int inked = 0;
  for (int y = 0; y < kPixelHeight; ++y) {
    for (int x = 0; x < kPixelWidth; ++x) {
      const std::size_t at = static_cast<std::size_t>(y * kPixelWidth + x);
      // Text row 2 covers the pixel rows from kCellHeight to 2 * kCellHeight - 1, as text rows
      // count from 1 and pixel rows from 0.
      if (y >= kCellHeight && y < 2 * kCellHeight) {
        inked += noticed.pixels[at] == 15;
      } else {
        ASSERT_EQ(noticed.pixels[at], before.pixels[at]) << x << "," << y;
      }
    }
  }
  // Shows that the notice was drawn as pixels too, and not just entered in the text cells.
  EXPECT_GT(inked, 100);

  // The next key takes the notice away and does what it always does; S again saves again.
  runKeysOneByOne({kRight, kLeft, "S", kEnter});
  // Right and Left cancel out and Enter removes the second notice, so the whole picture can equal
  // the one from before.
  EXPECT_EQ(saves, 2);
  EXPECT_EQ(picture(), before);
  EXPECT_EQ(view().cursor1, 0);

  // Without an action S does nothing.
  graph->save = {};
  runKeysOneByOne({"s", kEnter});
  EXPECT_EQ(picture(), before);
}

TEST_F(CursorLoop, OnlyEnterAndEscapeLeave) {
  // The two extended keys end in the characters of Esc and Enter but are two characters long, so
  // the loop must compare the whole key and not its last character.
  runKeys({"x", "q", " ", extendedKey('\x1b'), extendedKey('\r'), "\x03", kEsc});
  EXPECT_EQ(lastKey, kEsc);
  EXPECT_TRUE(sc.console.keyboard.keys.empty());
  runKeys({kEnter, "x"});
  EXPECT_EQ(lastKey, kEnter);
  EXPECT_EQ(sc.console.keyboard.keys.size(), 1u);  // keys after Enter stay for later
}

}  // namespace
}  // namespace dq::test
