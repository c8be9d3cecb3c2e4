// Menu choices 5 and 6: the ATC and the averaged acquisition.
#include "acquire/acquisition.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "acquire/program_fixture.h"

namespace dq {
namespace {

// Runs the two acquisitions against a scripted driver and checks the commands sent, the screen
// text and the program state left behind. Each test queues driver answers and key presses first,
// runs one acquisition, then looks at driver.log and state. The scale queries come before the
// acquisition command, so their answers must be queued before the block. Scale answers are queued
// at an address of the test's choice, since those queries go to whichever unit is selected, while
// the completion poll and the block belong to 96.
struct AcquisitionTest : testing::ProgramFixture {
  // Scale answers and a completed block at the mainframe.
  void scriptAcquisition(int scaleAddress, std::vector<std::int16_t> samples) {
    driver.answer(scaleAddress, "VS1 5.0E-2");
    driver.answer(scaleAddress, "HS1 2.0E-4");
    driver.poll(96, 82);
    testing::queueBlock(driver, 96, std::move(samples));
  }
};

TEST(DivideSamples, RoundsHalvesToTheEvenNeighbour) {
  // Exact halves separate this rounding from the usual kind: 5 / 2 = 2.5 gives 2, but 3 / 2 = 1.5
  // gives 2 as well, and 2 / 4 = 0.5 gives 0. Negative samples mirror the positive ones. A divisor
  // of 1 must return both 16-bit limits unchanged.
  const struct {
    int divisor;
    std::vector<std::int16_t> in, out;
  } cases[] = {
      {2, {3, 5, -3, -5, 1, -1, 7, 1023, 0}, {2, 2, -2, -2, 0, 0, 4, 512, 0}},
      {4, {6, 10, -6, 2, 14}, {2, 2, -2, 0, 4}},
      {1, {-32768, 32767, 5}, {-32768, 32767, 5}},
      {64, {32, 96, -96, 32767}, {0, 2, -2, 512}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.divisor);
    // Zeroed because a case fills only the first few samples, yet divideSamples works on the whole
    // record.
    RawWaveform w{};
    std::copy(c.in.begin(), c.in.end(), w.begin());
    divideSamples(w, c.divisor);
    EXPECT_EQ(std::vector<std::int16_t>(w.begin(), w.begin() + c.out.size()), c.out);
  }
}

TEST_F(AcquisitionTest, AtcAsksScalesReadsTheBlockAndHalvesIt) {
  scriptAcquisition(96, {3, 5, -3, -5});
  // The one key press answers the "Ready to acquire" prompt; a further key wait would make the
  // presenter throw.
  screen.presenter.keysOnWait = {" "};
  acquireAtcWaveform(program);
  EXPECT_EQ(driver.commands(),
            (Commands{{96, "VS1?"}, {96, "HS1?"}, {96, "MODE DIG;DIG DAT;ATC;READ ATC"}}));
  EXPECT_EQ(screen.rowsToCursor(),
            (std::vector<std::string>{"", "Ready to acquire a DQ2270 ATC waveform",
                                      "Press <Space Bar> to continue", "Reading scale factors",
                                      "Reading a 512 point waveform", "", ""}));
  EXPECT_EQ(std::vector<std::int16_t>(state.waveform.begin(), state.waveform.begin() + 5),
            (std::vector<std::int16_t>{2, 2, -2, -2, 0}));
  EXPECT_TRUE(state.waveformAcquired);
  // The vertical factor is narrowed to single precision. The horizontal one stays double, but its
  // divisor is 51.2 as a single, hence the long constant.
  EXPECT_EQ(state.verticalScale, static_cast<float>(0.05 / 64));
  EXPECT_EQ(state.horizontalScale, 2.0e-4 / 51.200000762939453125);
  EXPECT_EQ(driver.selected, 96);
}

TEST_F(AcquisitionTest, AfterAUnitStatusPollTheScaleQueriesGoToTheTimebase) {
  // With 98 selected, the scale queries must follow the selection, while the acquisition command
  // goes to 96 because the address setting is 0.
  driver.selected = 98;
  state.secondaryAddress = 0;
  scriptAcquisition(98, {8});
  screen.presenter.keysOnWait = {" "};
  acquireAtcWaveform(program);
  EXPECT_EQ(driver.commands(),
            (Commands{{98, "VS1?"}, {98, "HS1?"}, {96, "MODE DIG;DIG DAT;ATC;READ ATC"}}));
  EXPECT_EQ(state.waveform[0], 4);
}

TEST_F(AcquisitionTest, AFailedBlockReadLeavesWaveformScalesAndFlagAsTheyWere) {
  // Both starting values are tried, since a failure that simply set or cleared the flag would pass
  // with one of them.
  for (bool acquiredBefore : {false, true}) {
    SCOPED_TRACE(acquiredBefore);
    state.waveform.fill(40);
    state.verticalScale = 0.5f;
    state.horizontalScale = 0.25;
    state.waveformAcquired = acquiredBefore;
    // Both scale answers arrive intact, so new factors are known before the block fails; the old
    // 0.5 and 0.25 must still be there afterwards.
    driver.answer(96, "VS1 5.0E-2");
    driver.answer(96, "HS1 2.0E-4");
    driver.poll(96, 82);
    driver.failRead(96);  // the header read times out
    // One press starts the acquisition and two acknowledge the reports of the failed read.
    screen.presenter.keysOnWait = {" ", " ", " "};
    acquireAtcWaveform(program);
    EXPECT_TRUE(screen.presenter.keysOnWait.empty());  // both reports were shown
    RawWaveform forty;
    forty.fill(40);
    EXPECT_EQ(state.waveform, forty);
    EXPECT_EQ(state.verticalScale, 0.5f);
    EXPECT_EQ(state.horizontalScale, 0.25);
    EXPECT_EQ(state.waveformAcquired, acquiredBefore);
    EXPECT_EQ(state.transferStatus, TransferStatus::fail);
  }
}

TEST_F(AcquisitionTest, AveragedSendsTheCountDividesByItAndEndsWithXyzSa) {
  scriptAcquisition(96, {6, 10, -6});
  // Unlike the ATC acquisition, this one asks for no space bar: the typed count starts it. With 4,
  // the samples 6, 10 and -6 become 1.5, 2.5 and -1.5, rounded to 2, 2 and -2.
  screen.presenter.typeLine("4");
  acquireAveragedWaveform(program);
  EXPECT_EQ(
      driver.commands(),
      (Commands{{96, "VS1?"}, {96, "HS1?"}, {96, "MODE DIG;DIG SA,4;READ SA"}, {96, "XYZ SA"}}));
  EXPECT_EQ(screen.rowsToCursor(),
            (std::vector<std::string>{
                "", "Enter number of averages (1, 2, 4, 8, 16, 32 or 64, 0 to exit): ? 4",
                "Reading scale factors", "Reading a 512 point waveform averaged 4 times", ""}));
  EXPECT_EQ(std::vector<std::int16_t>(state.waveform.begin(), state.waveform.begin() + 3),
            (std::vector<std::int16_t>{2, 2, -2}));
  EXPECT_TRUE(state.waveformAcquired);
}

TEST_F(AcquisitionTest, OnlyTheCountsTheDigitizerTakesAreAccepted) {
  scriptAcquisition(96, {-5, 7});
  // The six refused entries each bring the question back, the empty one included; only the final 1
  // goes through. A question takes two rows, so the seventh stands on row 2 + 6 * 2 = 14.
  for (const char* entry : {"3", "100", "128", "-4", "-99", "", "1"}) {
    screen.presenter.typeLine(entry);
  }
  acquireAveragedWaveform(program);
  EXPECT_EQ(driver.commands()[2], (std::pair<int, std::string>{96, "MODE DIG;DIG SA,1;READ SA"}));
  EXPECT_EQ(state.waveform[0], -5);
  EXPECT_EQ(state.waveform[1], 7);
  EXPECT_EQ(screen.row(14), "Enter number of averages (1, 2, 4, 8, 16, 32 or 64, 0 to exit): ? 1");
  EXPECT_EQ(screen.row(16), "Reading a 512 point waveform averaged 1 times");
}

TEST_F(AcquisitionTest, AllCountsReachTheCommand) {
  for (int count : {1, 2, 4, 8, 16, 32, 64}) {
    SCOPED_TRACE(count);
    // The command is looked up by its index in the log, so what the previous count sent must be
    // gone.
    driver.log.clear();
    // Scaling the sample with the count makes the quotient 3 for each count, so a wrong divisor
    // shows at once.
    scriptAcquisition(96, {static_cast<std::int16_t>(3 * count)});
    screen.presenter.typeLine(std::to_string(count));
    acquireAveragedWaveform(program);
    EXPECT_EQ(driver.commands()[2].second, "MODE DIG;DIG SA," + std::to_string(count) + ";READ SA");
    EXPECT_EQ(state.waveform[0], 3);
  }
}

TEST_F(AcquisitionTest, ZeroOrAnEntryThatIsNoNumberLeavesAtOnce) {
  // Text without a number counts as 0 and leaves, whereas the empty entry in the test above is
  // asked again. An empty log shows that not even the scale queries were sent.
  for (const char* entry : {"0", "abc"}) {
    SCOPED_TRACE(entry);
    state.waveform.fill(11);
    screen.presenter.typeLine(entry);
    acquireAveragedWaveform(program);
    EXPECT_TRUE(driver.log.empty());
    EXPECT_EQ(state.waveform[0], 11);
    EXPECT_FALSE(state.waveformAcquired);
  }
}

TEST_F(AcquisitionTest, AFailedAveragedReadKeepsTheStateAndStillSendsXyzSa) {
  state.waveform.fill(64);
  state.waveformAcquired = true;
  state.verticalScale = 3.0f;
  state.horizontalScale = 0.75;
  driver.failingWrites.insert("VS1?");  // and "HS1?" then reads the answer to nothing
  driver.answer(96, "HS1 2.0E-4");
  driver.failingWrites.insert("MODE DIG;DIG SA,16;READ SA");
  driver.poll(96, 82);
  screen.presenter.typeLine("16");
  // Keys are used up in order, so the count has to be typed before the presses that acknowledge
  // the error reports.
  screen.presenter.keysOnWait.insert(screen.presenter.keysOnWait.end(), {" ", " ", " ", " "});
  acquireAveragedWaveform(program);
  EXPECT_EQ(driver.commands().back(), (std::pair<int, std::string>{96, "XYZ SA"}));
  EXPECT_EQ(state.waveform[0], 64);
  EXPECT_EQ(state.verticalScale, 3.0f);
  EXPECT_EQ(state.horizontalScale, 0.75);
  EXPECT_TRUE(state.waveformAcquired);
  // The status describes the last transfer only, so a pass here does not mean that the acquisition
  // worked.
  EXPECT_EQ(state.transferStatus, TransferStatus::pass);  // "XYZ SA" went through
}

}  // namespace
}  // namespace dq
