#include "display/measurement_strip.h"

#include <gtest/gtest.h>

#include <string>

#include "display/graph_fixture.h"

namespace dq::test {
namespace {

const std::string kRight = extendedKey(scan::right);
const std::string kHome = extendedKey(scan::home);
const std::string kF2 = extendedKey(scan::f2);
const std::string kF3 = extendedKey(scan::f3);
const std::string kEnter = "\r";

// 32 points at 0 V and 32 at 4 V (256 counts of 1/64 V), from point 0, steps within one
// point, 3.90624994 us a point. Over the whole record: mean 2 V, RMS sqrt(8) V, AC RMS
// 2 V, area (256 x 4 V - 2 V) points, rise and fall 0.8 point, period 64 points.
const std::string kWholeLevels =
    "Vpp 4.000 V  Vmin 0.000 V  Vmax 4.000 V  Vavg 2.000 V  Vrms 2.828 V";
const std::string kWholeShape =
    "Vac 2.000 V  Area 3.992 mVs  Rise 3.125 \xE6s  Fall 3.125 \xE6s  Freq 4.000 kHz";
// From point 1: 255 points at 0 V and 256 at 4 V.
const std::string kFromOneLevels =
    "Vpp 4.000 V  Vmin 0.000 V  Vmax 4.000 V  Vavg 2.004 V  Vrms 2.831 V";

struct MeasurementStrip : GraphFixture {
  void SetUp() override {
    for (int i = 0; i < kWaveformPoints; ++i) waveform[i] = (i / 32) % 2 == 0 ? 0 : 256;
    open();
  }
  std::string row2() const { return sc.row(2); }
};

TEST_F(MeasurementStrip, MCyclesTheStripsThenNone) {
  EXPECT_THROW(runKeysOneByOne({}), std::runtime_error);  // idle: the readouts written
  EXPECT_EQ(row2(), "");

  EXPECT_THROW(runKeysOneByOne({"m"}), std::runtime_error);
  EXPECT_EQ(measurementStrip, 1);
  EXPECT_EQ(row2(), kWholeLevels);
  EXPECT_EQ(screen().at(2, 1).colour, graph_colour::time);
  EXPECT_EQ(screen().at(2, 60).colour, graph_colour::time);

  EXPECT_THROW(runKeysOneByOne({"M"}), std::runtime_error);
  EXPECT_EQ(row2(), kWholeShape);

  EXPECT_THROW(runKeysOneByOne({"m"}), std::runtime_error);
  EXPECT_EQ(measurementStrip, 0);
  EXPECT_EQ(row2(), "");
  EXPECT_THROW(runKeysOneByOne({"m"}), std::runtime_error);
  EXPECT_EQ(row2(), kWholeLevels);
}

TEST_F(MeasurementStrip, MeasuresBetweenTheCursorsAlsoWhileTheyAreHidden) {
  EXPECT_THROW(runKeysOneByOne({"m", kRight}), std::runtime_error);
  EXPECT_EQ(row2(), kFromOneLevels);
  // Cursor 2 at cursor 1 + 1: two points at 0 V, no edges.
  EXPECT_THROW(runKeysOneByOne({kF2, kHome, "m"}), std::runtime_error);
  EXPECT_EQ(view().cursor2, 2);
  EXPECT_EQ(row2(), "Vac 0.000 V  Area 0.000 Vs  Rise n/a  Fall n/a  Freq n/a");
  EXPECT_THROW(runKeysOneByOne({kF3, "m", "m", "m"}), std::runtime_error);
  EXPECT_EQ(view().selectedCursor, 0);
  EXPECT_EQ(row2(), "Vac 0.000 V  Area 0.000 Vs  Rise n/a  Fall n/a  Freq n/a");
}

TEST_F(MeasurementStrip, TheChoiceStaysForTheNextGraph) {
  runKeys({"m", kEnter});
  EXPECT_EQ(measurementStrip, 1);
  open();
  EXPECT_EQ(row2(), "");
  EXPECT_THROW(runKeysOneByOne({}), std::runtime_error);
  EXPECT_EQ(row2(), kWholeLevels);
}

TEST_F(MeasurementStrip, ASaveNoticeLiesOverTheStripUntilTheNextKey) {
  graph->save = [](const WaveformRecord&) { return std::string("Saved C:\\DQ22WFM1.CSV"); };
  EXPECT_THROW(runKeysOneByOne({"m", "s"}), std::runtime_error);
  EXPECT_EQ(row2(), "Saved C:\\DQ22WFM1.CSV");
  EXPECT_EQ(screen().at(2, 1).colour, kNoticeColour);
  // The next key takes the notice away; the strip comes back, measured anew.
  EXPECT_THROW(runKeysOneByOne({kRight}), std::runtime_error);
  EXPECT_EQ(row2(), kFromOneLevels);
  EXPECT_EQ(screen().at(2, 1).colour, graph_colour::time);
}

TEST_F(MeasurementStrip, AStripDueUnderANoticeForAMomentIsWrittenWhenTheNoticeGoes) {
  EXPECT_THROW(runKeysOneByOne({"m"}), std::runtime_error);
  // F12's notice comes up after the key moved the cursor, before the readouts are written,
  // so it covers the strip of the old range.
  bool shown = false;
  sc.presenter.onPresent = [&] {
    if (shown || view().cursor1 != 1) return;
    shown = true;
    showMomentNotice(sc.console, kNoticeRow, "Picture saved as dq2270-x.png", kNoticeColour, 2);
  };
  sc.presenter.arrive({kRight});
  sc.presenter.keysOnWait.push_back(kEnter);
  const double start = sc.clock.monotonicSeconds();
  runCursorLoop(*graph);
  EXPECT_TRUE(shown);
  EXPECT_GE(sc.clock.monotonicSeconds() - start, 2);
  EXPECT_FALSE(sc.console.momentNotice.shown);
  EXPECT_EQ(row2(), kFromOneLevels);
}

TEST_F(MeasurementStrip, ALongStripIsCutAtColumn80) {
  verticalScale = 1e15f;
  open();
  EXPECT_THROW(runKeysOneByOne({"m"}), std::runtime_error);
  const std::string full =
      "Vpp 2.560e+17 V  Vmin 0.000 V  Vmax 2.560e+17 V  Vavg 1.280e+17 V  Vrms 1.810e+17 V";
  EXPECT_EQ(row2(), full.substr(0, 80));
}

}  // namespace
}  // namespace dq::test
