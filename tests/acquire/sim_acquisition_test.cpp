// The acquisition operations against the simulated DQ2270: what each unit receives, the
// records taken into memory, and the faults a bench shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "acquire/acquisition.h"
#include "acquire/defect_removal.h"
#include "acquire/ground_reference.h"
#include "acquire/sim_fixture.h"
#include "platform/keys.h"
#include "session/completion_poll.h"
#include "sim/sim_signal.h"

namespace dq {
namespace {

using Messages = std::vector<std::string>;

constexpr char kAtc[] = "MODE DIG;DIG DAT;ATC;READ ATC";

struct SimAcquisitionTest : testing::SimFixture {
  // The halved ATC record the simulator made last.
  RawWaveform lastAtcRecordHalved() {
    const SimInstrument& in = driver->instrument();
    const SimRecord record =
        atcRecord(in.scenario.signal, in.vertical, in.timebase, in.acquisitions - 1);
    RawWaveform w;
    std::copy(record.begin(), record.end(), w.begin());
    divideSamples(w, 2);
    return w;
  }
  void keys(int n) {
    for (int k = 0; k < n; ++k) screen.presenter.keysOnWait.push_back(" ");
  }
  int rowOf(const std::string& text) {
    const std::vector<std::string> rows = screen.rowsToCursor();
    const auto at = std::find(rows.begin(), rows.end(), text);
    return at == rows.end() ? 0 : static_cast<int>(at - rows.begin()) + 1;
  }
};

TEST_F(SimAcquisitionTest, AtcTakesTheSimulatorsRecordHalvedWithItsScaleFactors) {
  startUp();
  keys(1);
  acquireAtcWaveform(*program);
  EXPECT_EQ(received(0), (Messages{"opc on;XYZ ATC", "VS1?", "HS1?", kAtc}));
  EXPECT_TRUE(received(1).empty());
  EXPECT_TRUE(received(2).empty());
  EXPECT_EQ(state.waveform, lastAtcRecordHalved());
  EXPECT_TRUE(state.waveformAcquired);
  EXPECT_EQ(state.verticalScale, static_cast<float>(0.05 / 64));
  EXPECT_EQ(state.horizontalScale, 2.0e-4 / 51.200000762939453125);
  EXPECT_EQ(state.transferStatus, TransferStatus::pass);
  // The record takes 0.3 s: three pauses of a tenth of a second.
  EXPECT_EQ(screen.rowsToCursor(),
            (Messages{"", "Ready to acquire a DQ2270 ATC waveform", "Press <Space Bar> to continue",
                      "Reading scale factors", "Reading a 512 point waveform", "...", ""}));
}

TEST_F(SimAcquisitionTest, AfterAUnitStatusPollTheScaleQueriesGoToTheTimebase) {
  startUp();
  keys(2);
  pollUnitStatus(*program);
  EXPECT_EQ(screen.row(2), "MAINFRAME SRQ: 0, VERTICAL PLUGGIN SRQ: 0, TIMEBASE SRQ: 0");
  acquireAtcWaveform(*program);
  EXPECT_EQ(received(2), (Messages{"VS1?", "HS1?"}));
  EXPECT_EQ(received(0), (Messages{"opc on;XYZ ATC", kAtc}));
  EXPECT_EQ(driver->instrument().units[0].serialPolls, 1 + 4);
  EXPECT_EQ(state.waveform, lastAtcRecordHalved());
  EXPECT_EQ(driver->secondaryAddress(), 96);
}

TEST_F(SimAcquisitionTest, AveragedTakesTheSumDividedByTheCountAndEndsWithXyzSa) {
  startUp();
  screen.presenter.typeLine("16");
  acquireAveragedWaveform(*program);
  EXPECT_EQ(received(0),
            (Messages{"opc on;XYZ ATC", "VS1?", "HS1?", "MODE DIG;DIG SA,16;READ SA", "XYZ SA"}));
  const SimInstrument& in = driver->instrument();
  const SimRecord sum =
      averagedRecord(in.scenario.signal, in.vertical, in.timebase, in.acquisitions - 1, 16);
  RawWaveform expected;
  std::copy(sum.begin(), sum.end(), expected.begin());
  divideSamples(expected, 16);
  EXPECT_EQ(state.waveform, expected);
  EXPECT_EQ(in.mainframe.display, "SA");
  EXPECT_EQ(screen.row(4).substr(0, 46), "Reading a 512 point waveform averaged 16 times");
}

TEST_F(SimAcquisitionTest, GroundReferenceGroundsTheInputAndPutsBothPluginsBack) {
  scenario.vertical.coupling = "AC";
  startUp();
  screen.presenter.typeLine("Y");
  keys(1);
  configureGroundReference(*program);
  EXPECT_EQ(received(1), (Messages{"CPL?", "CPL GND", "CPL AC"}));
  EXPECT_EQ(received(2), (Messages{"MOD?", "MOD PPA", "MOD NORM"}));
  EXPECT_EQ(received(0),
            (Messages{"opc on;XYZ ATC", "MAI?", kAtc,
                      "MAI DIG;" + std::string(12, ' ') + "MODE DIG;DIG DAT;ATC;XYZ ATC"}));
  EXPECT_EQ(driver->instrument().vertical.coupling, "AC");
  EXPECT_EQ(driver->instrument().timebase.mode, "NORM");
  // The ground record sits at the centre of the raw scale, 512 counts, give or take noise.
  EXPECT_EQ(state.groundReference, groundLevel(state.waveform));
  EXPECT_GE(state.groundReference, 254);
  EXPECT_LE(state.groundReference, 258);
  EXPECT_EQ(screen.row(6), "Ground reference is enabled");
}

TEST_F(SimAcquisitionTest, AVerticalThatDoesNotAnswerIsLeftAsItWasAndNoLevelIsTaken) {
  scenario.faults.silentAfterQueries[1] = 0;
  startUp();
  screen.presenter.typeLine("Y");
  keys(2);
  configureGroundReference(*program);
  EXPECT_EQ(received(1), (Messages{"CPL?"}));
  EXPECT_EQ(received(2), (Messages{"MOD?", "MOD PPA", "MOD NORM"}));
  EXPECT_EQ(driver->instrument().vertical.coupling, "DC");
  EXPECT_EQ(state.groundReference, -1);
  EXPECT_EQ(screen.row(5), "GPIB error on read, IBSTA=$C000, IBERR= 6, IBCNT= 0");
  // The simulator knows its transfer time limit.
  EXPECT_EQ(screen.row(6), "  No answer from the DQ2270 within 3 s");
  EXPECT_EQ(screen.row(10), "Ground reference is disabled");
}

TEST_F(SimAcquisitionTest, DefectRemovalGoesTo96WhateverTheSettingAndWaitsItsTime) {
  state.secondaryAddress = 2;
  startUp();  // the first command then went to the timebase
  runDefectRemoval(*program);
  EXPECT_EQ(received(0), (Messages{"DIG DEF,1024;DEF ON", "XYZ ATC;DIG DAT;ATC"}));
  EXPECT_EQ(received(2), (Messages{"opc on;XYZ ATC"}));
  EXPECT_EQ(driver->secondaryAddress(), 96);
  const std::string line = screen.row(2);
  ASSERT_TRUE(line.starts_with("Removing any defects from DQ2270 CRT"));
  const std::size_t dots = line.size() - 36;
  EXPECT_EQ(line.substr(36), std::string(dots, '.'));
  EXPECT_GE(dots, 14u);  // 1.5 s at a tenth of a second a poll
  EXPECT_LE(dots, 15u);
  EXPECT_EQ(screen.console.screen.cursorRow, 3);
}

// The vertical plug-in takes the acquisition command but never completes it: its polls
// succeed, so only Esc ends the wait (here long after a minute).
TEST_F(SimAcquisitionTest, TheOffsetOfTheSettingMovesTheBlockReadToAnotherUnit) {
  state.secondaryAddress = 1;  // the "mainframe" of the block read is then the vertical
  startUp();
  keys(1);
  screen.presenter.timedKeys.emplace_back(screen.clock.monotonicSeconds() + 90.0,
                                          std::string(1, key::escape));
  keys(2);
  acquireAtcWaveform(*program);
  EXPECT_EQ(received(1), (Messages{"opc on;XYZ ATC", "VS1?", "HS1?", kAtc}));
  EXPECT_TRUE(received(0).empty());
  const int message = rowOf("Wait for DQ2270 completion cancelled");
  ASSERT_GT(message, 0);
  EXPECT_EQ(screen.row(message + 3),
            "GPIB error reading waveform, IBSTA=$C000, IBERR= 6, IBCNT= 0");
  EXPECT_EQ(screen.row(message + 4),
            "  The wait for completion was ended with Esc and the DQ2270 cleared");
  EXPECT_EQ(driver->instrument().deviceClears, 2);
  EXPECT_FALSE(state.waveformAcquired);
  EXPECT_EQ(state.waveform, RawWaveform{});
}

TEST_F(SimAcquisitionTest, EscEndsAnAcquisitionThatNeverCompletesAndStopsTheInstrument) {
  scenario.faults.acquisitionNeverCompletes = true;
  startUp();
  keys(1);
  screen.presenter.timedKeys.emplace_back(2.0, std::string(1, key::escape));
  keys(2);
  acquireAtcWaveform(*program);
  const int message = rowOf("Wait for DQ2270 completion cancelled");
  ASSERT_GT(message, 0);
  EXPECT_EQ(screen.row(message - 2), std::string(20, '.'));
  EXPECT_EQ(screen.row(message + 3),
            "GPIB error reading waveform, IBSTA=$C000, IBERR= 6, IBCNT= 0");
  EXPECT_EQ(driver->instrument().deviceClears, 2);
  EXPECT_EQ(driver->instrument().running, SimOperation::none);
  EXPECT_FALSE(state.waveformAcquired);
  EXPECT_EQ(state.verticalScale, 0.0f);
  EXPECT_EQ(state.horizontalScale, 0.0);
}

// An acquisition that takes 75 s (a slow timebase, a late trigger) is waited for: the
// polls succeed all along, so the wait ends only with the completion byte.
TEST_F(SimAcquisitionTest, AnAcquisitionOfSeventyFiveSecondsEndsInAWaveform) {
  scenario.timing.atcSeconds = 75.0;
  startUp();
  keys(1);
  const double start = screen.clock.monotonicSeconds();
  acquireAtcWaveform(*program);
  EXPECT_GE(screen.clock.monotonicSeconds() - start, 75.0);
  EXPECT_LT(screen.clock.monotonicSeconds() - start, 76.0);
  EXPECT_TRUE(state.waveformAcquired);
  EXPECT_EQ(state.waveform, lastAtcRecordHalved());
  EXPECT_EQ(state.transferStatus, TransferStatus::pass);
  EXPECT_EQ(received(0), (Messages{"opc on;XYZ ATC", "VS1?", "HS1?", kAtc}));
  EXPECT_EQ(rowOf("No completion reported by DQ2270"), 0);
}

TEST_F(SimAcquisitionTest, AnAbsentDeviceEndsTheWaitAfterThreeFailedPolls) {
  scenario.faults.deviceAbsent = true;
  keys(1);  // the start-up command's report
  startUp();
  keys(8);
  const double start = screen.clock.monotonicSeconds();
  acquireAtcWaveform(*program);
  const int message = rowOf("No completion reported by DQ2270");
  ASSERT_GT(message, 0);
  EXPECT_EQ(screen.row(message - 2), "..");
  EXPECT_EQ(screen.row(message + 3),
            "GPIB error reading waveform, IBSTA=$C000, IBERR= 6, IBCNT= 0");
  // Two answers and three polls, each waiting the 3 s transfer timeout, and two pauses.
  EXPECT_NEAR(screen.clock.monotonicSeconds() - start, 5 * 3.0 + 0.2, 0.01);
  EXPECT_TRUE(screen.presenter.keysOnWait.empty());  // eight messages, each acknowledged
  EXPECT_FALSE(state.waveformAcquired);
}

TEST_F(SimAcquisitionTest, AShortBlockIsAFailedReadAndKeepsTheWaveform) {
  scenario.faults.shortBlockDataBytes = 100;
  startUp();
  state.waveform.fill(77);
  keys(2);
  acquireAtcWaveform(*program);
  EXPECT_EQ(screen.row(8), "GPIB error reading waveform, IBSTA=$2100, IBERR= 0, IBCNT= 100");
  RawWaveform same;
  same.fill(77);
  EXPECT_EQ(state.waveform, same);
  EXPECT_FALSE(state.waveformAcquired);
}

TEST_F(SimAcquisitionTest, EachRecordInMemoryIsKeptWithHowAndWhenItsBlockWasRead) {
  startUp();
  keys(1);
  acquireAtcWaveform(*program);
  // The ATC record is taken last, at the time of its block read.
  EXPECT_EQ(program->waveformOrigin,
            (WaveformOrigin{AcquisitionKind::atc, 0, screen.clock.utcMilliseconds(), {}}));

  screen.clock.advance(3600);
  screen.presenter.typeLine("64");
  acquireAveragedWaveform(*program);
  const std::int64_t afterAveraged = screen.clock.utcMilliseconds();
  EXPECT_EQ(program->waveformOrigin.kind, AcquisitionKind::averaged);
  EXPECT_EQ(program->waveformOrigin.averages, 64);
  EXPECT_LE(program->waveformOrigin.acquiredUtcMs, afterAveraged);
  EXPECT_GE(program->waveformOrigin.acquiredUtcMs, afterAveraged - 1000);

  screen.clock.advance(3600);
  const std::int64_t beforeGround = screen.clock.utcMilliseconds();
  screen.presenter.typeLine("Y");
  keys(1);
  configureGroundReference(*program);
  // Read before the plug-ins are put back and the second's wait after it.
  EXPECT_EQ(program->waveformOrigin.kind, AcquisitionKind::groundRecord);
  EXPECT_GE(program->waveformOrigin.acquiredUtcMs, beforeGround);
  EXPECT_LE(program->waveformOrigin.acquiredUtcMs, screen.clock.utcMilliseconds() - 1000);

  // A no to the ground reference reads nothing and leaves the record as it was.
  const WaveformOrigin ground = program->waveformOrigin;
  screen.presenter.typeLine("N");
  keys(1);
  configureGroundReference(*program);
  EXPECT_EQ(program->waveformOrigin, ground);
}

TEST_F(SimAcquisitionTest, ABlockThatFailsLeavesTheRecordsOriginAsItWas) {
  startUp();
  keys(1);
  acquireAtcWaveform(*program);
  const WaveformOrigin atc = program->waveformOrigin;
  driver->instrument().scenario.faults.shortBlockDataBytes = 100;
  screen.clock.advance(60);
  screen.presenter.typeLine("8");
  keys(2);
  acquireAveragedWaveform(*program);
  EXPECT_NE(rowOf("GPIB error reading waveform, IBSTA=$2100, IBERR= 0, IBCNT= 100"), 0);
  EXPECT_EQ(program->waveformOrigin, atc);
}

}  // namespace
}  // namespace dq
