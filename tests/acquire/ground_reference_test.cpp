// Menu choice 4: defining or disabling the ground reference level.
#include "acquire/ground_reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "acquire/program_fixture.h"

namespace dq {
namespace {

// Checks how a ground level is computed from a record and how the yes/no dialogue switches the
// plug-ins, reads that record and puts them back. A yes run saves each plug-in's setting before
// changing it, so the tests make single queries, writes or reads fail and check which later steps
// still happen. A new level is kept only when both plug-ins were switched and the record was read;
// otherwise the previous one stays. The closing command here ends both the yes and the no path.
constexpr char kClosing[] = "MODE DIG;DIG DAT;ATC;XYZ ATC";

RawWaveform record(std::int16_t level) {
  RawWaveform w;
  w.fill(level);
  return w;
}

// Queues the answers in the order a yes run reads them. The offset is the address setting, which
// moves all three units together: with 2, the mainframe, vertical and timebase are at 98, 99 and
// 100. Queues are kept by address, so two runs can be scripted ahead.
struct GroundReferenceTest : testing::ProgramFixture {
  // The answers of a yes run with the units at 96 + offset.
  void scriptGround(int offset, const RawWaveform& samples) {
    driver.answer(97 + offset, "CPL DC");
    driver.answer(98 + offset, "MOD NORM");
    driver.answer(96 + offset, "MAI DIG;");
    driver.poll(96 + offset, 82);
    testing::queueBlock(driver, 96 + offset,
                        std::vector<std::int16_t>(samples.begin(), samples.end()));
  }
  // The answer as it comes back from a 20-character read: 8 characters and 12 blanks. The blanks
  // matter because the closing command is appended to the whole field, not to the trimmed text.
  std::string mainAnswer() const { return "MAI DIG;" + std::string(12, ' '); }
};

TEST(GroundLevel, AveragesSamplesOneToTwentyThenHalvesWithHalvesToEven) {
  // The samples are all equal, so the mean is exact and only the halving rounds: 101 gives 50.5
  // and goes to 50, 103 gives 51.5 and goes to 52. Twenty samples of 20000 add up to 400000, far
  // beyond a 16-bit sum.
  const struct {
    std::int16_t samples;
    std::int16_t level;
  } cases[] = {{101, 50},
               {103, 52},
               {0, 0},
               {-2, -1},
               {1023, 512},
               // Sums beyond 16 bits.
               {20000, 10000},
               {-30000, -15000},
               {32767, 16384},
               {-32768, -16384}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.samples);
    EXPECT_EQ(groundLevel(record(c.samples)), c.level);
  }
}

TEST(GroundLevel, TheMeanIsRoundedNotCutBeforeItIsHalved) {
  // Nineteen samples of one level and one of another: a mean with a fraction, rounded to
  // the nearest count (halves to even) before the halving, on both sides of zero.
  const struct {
    // The mean comes from nineteen times the first value plus once the second: (190 + 22) / 20 =
    // 10.6. Rounding only once, after the halving, would turn 10.6 into 5.3 and then 5, so the
    // expected 6 also proves that there are two roundings.
    std::int16_t most, one;
    std::int16_t level;
  } cases[] = {{10, 22, 6},     // mean 10.6 -> 11 -> 5.5 -> 6 (cut: 10 -> 5)
               {-10, -22, -6},  // mean -10.6 -> -11 -> -6 (cut: -10 -> -5)
               {10, 14, 5},     // mean 10.2 -> 10 -> 5
               {12, 22, 6}};    // mean 12.5 -> 12 (even) -> 6
  for (const auto& c : cases) {
    // Samples outside 1 to 20 stay 0, and the odd one sits at 7, well inside the range that is
    // averaged.
    RawWaveform w = record(0);
    for (int k = 1; k <= 20; ++k) w[k] = c.most;
    w[7] = c.one;
    EXPECT_EQ(groundLevel(w), c.level) << c.most << ", " << c.one;
  }
}

TEST(GroundLevel, SampleZeroAndThoseAfterTwentyAreNotUsed) {
  // The 500s make a shifted range obvious: averaging samples 0 to 19 would give 699 / 20 = 34.95
  // and a level of 18 instead of 5.
  RawWaveform w = record(500);
  for (int k = 1; k <= 20; ++k) w[k] = static_cast<std::int16_t>(k % 2 == 0 ? 11 : 10);
  // Mean 10.5 goes to 10, then 5.
  EXPECT_EQ(groundLevel(w), 5);
}

TEST_F(GroundReferenceTest, AYesGroundsThePluginsReadsARecordAndPutsThemBack) {
  state.secondaryAddress = 2;
  state.waveformAcquired = false;
  scriptGround(2, record(101));
  screen.presenter.typeLine("y");
  screen.presenter.keysOnWait.push_back(" ");
  const double start = screen.clock.monotonicSeconds();

  configureGroundReference(program);

  // The order is part of the contract: each setting is asked for before it is changed, both
  // plug-ins are switched before the record is read, and both are put back before the closing
  // command.
  EXPECT_EQ(driver.commands(), (Commands{{99, "CPL?"},
                                         {99, "CPL GND"},
                                         {100, "MOD?"},
                                         {100, "MOD PPA"},
                                         {98, "MAI?"},
                                         {98, "MODE DIG;DIG DAT;ATC;READ ATC"},
                                         {99, "CPL DC"},
                                         {100, "MOD NORM"},
                                         {98, mainAnswer() + kClosing}}));
  EXPECT_EQ(driver.log[1], (testing::FakeCall{99, "rd 20"}));
  EXPECT_EQ(state.groundReference, 50);
  EXPECT_EQ(state.waveform, record(101));  // the ground record, not halved
  // A ground record fills the waveform memory but does not count as an acquired waveform.
  EXPECT_FALSE(state.waveformAcquired);
  EXPECT_EQ(driver.selected, 98);
  EXPECT_GE(screen.clock.monotonicSeconds() - start, 1.5);  // the two settling waits
  EXPECT_EQ(screen.rowsToCursor(),
            (std::vector<std::string>{
                "", "Define & use a ground reference for all subsequent acquisitions (Y/N)? y", "",
                "Reading ground reference.....", "", "Ground reference is enabled",
                "Press <Space Bar> to continue", ""}));
}

TEST_F(GroundReferenceTest, ANoDisablesItAndTheClosingCommandGoesToTheUnitSelected) {
  state.groundReference = 52;
  driver.selected = 98;
  // An answer other than yes or no is asked again, which moves the final message down to row 6.
  screen.presenter.typeLine("x");
  screen.presenter.typeLine("n");
  screen.presenter.keysOnWait.push_back(" ");
  configureGroundReference(program);
  EXPECT_EQ(state.groundReference, -1);
  // A no asks nothing of the units, so the closing command goes out bare, without a saved main
  // setting in front, and to 98 because that is still selected.
  EXPECT_EQ(driver.commands(), (Commands{{98, kClosing}}));
  EXPECT_EQ(screen.row(6), "Ground reference is disabled");
}

TEST_F(GroundReferenceTest, ASecondYesReplacesTheFirstLevel) {
  // Both runs are queued up front; the first takes the 101 record and the second the 103 record.
  scriptGround(0, record(101));
  scriptGround(0, record(103));
  for (int run = 0; run < 2; ++run) {
    screen.presenter.typeLine("Y");
    screen.presenter.keysOnWait.push_back(" ");
  }
  configureGroundReference(program);
  EXPECT_EQ(state.groundReference, 50);
  configureGroundReference(program);
  EXPECT_EQ(state.groundReference, 52);
}

TEST_F(GroundReferenceTest, ALevelOfMinusOneReadsAsDisabled) {
  // The mean of -2 is halved to -1, the same number that marks the reference as disabled, so the
  // message follows the number and not the answer typed.
  scriptGround(0, record(-2));
  screen.presenter.typeLine("Y");
  screen.presenter.keysOnWait.push_back(" ");
  configureGroundReference(program);
  EXPECT_EQ(state.groundReference, -1);
  EXPECT_EQ(screen.row(6), "Ground reference is disabled");
}

TEST_F(GroundReferenceTest, ACouplingThatCannotBeReadIsNeitherGroundedNorRestored) {
  // No answer is queued for 97, so the read after "CPL?" fails. Without a known coupling there is
  // nothing to put back, so the input must not be grounded either.
  state.groundReference = 33;
  driver.answer(98, "MOD NORM");
  driver.answer(96, "MAI DIG;");
  driver.poll(96, 82);
  testing::queueBlock(driver, 96, std::vector<std::int16_t>(512, 101));
  screen.presenter.typeLine("Y");
  screen.presenter.keysOnWait.insert(screen.presenter.keysOnWait.end(), {" ", " "});

  configureGroundReference(program);

  EXPECT_EQ(driver.commands(), (Commands{{97, "CPL?"},
                                         {98, "MOD?"},
                                         {98, "MOD PPA"},
                                         {96, "MAI?"},
                                         {96, "MODE DIG;DIG DAT;ATC;READ ATC"},
                                         {98, "MOD NORM"},
                                         {96, mainAnswer() + kClosing}}));
  // The record was read and is stored, but it shows an input that was not grounded, so the level
  // of 33 stays and the message still says enabled.
  EXPECT_EQ(state.groundReference, 33);
  EXPECT_EQ(state.waveform, record(101));
  EXPECT_EQ(
      screen.rowsToCursor(),
      (std::vector<std::string>{
          "", "Define & use a ground reference for all subsequent acquisitions (Y/N)? Y", "",
          "Reading ground reference.....", "GPIB error on read, IBSTA=$C000, IBERR= 6, IBCNT= 0",
          "  No answer from the DQ2270 within the time limit", "Press <Space Bar> to continue", "",
          "", "Ground reference is enabled", "Press <Space Bar> to continue", ""}));
}

TEST_F(GroundReferenceTest, AModeThatCannotBeReadIsNeitherSwitchedNorRestored) {
  // AC instead of the usual DC shows that the coupling put back is the one that was read, not a
  // fixed default.
  driver.answer(97, "CPL AC");
  driver.answer(96, "MAI DIG;");
  driver.poll(96, 82);
  testing::queueBlock(driver, 96, std::vector<std::int16_t>(512, 101));
  screen.presenter.typeLine("Y");
  screen.presenter.keysOnWait.insert(screen.presenter.keysOnWait.end(), {" ", " "});

  configureGroundReference(program);

  EXPECT_EQ(driver.commands(), (Commands{{97, "CPL?"},
                                         {97, "CPL GND"},
                                         {98, "MOD?"},
                                         {96, "MAI?"},
                                         {96, "MODE DIG;DIG DAT;ATC;READ ATC"},
                                         {97, "CPL AC"},
                                         {96, mainAnswer() + kClosing}}));
  // No level was set before and none is taken now, so the state remains disabled.
  EXPECT_EQ(state.groundReference, -1);
  EXPECT_EQ(screen.row(10), "Ground reference is disabled");
}

TEST_F(GroundReferenceTest, APluginThatWasNotSwitchedGivesNoLevelButIsStillPutBack) {
  for (const char* refused : {"CPL GND", "MOD PPA"}) {
    SCOPED_TRACE(refused);
    driver.log.clear();
    // Assigning replaces the set, so the command refused in the first pass works again in the
    // second.
    driver.failingWrites = {refused};
    state.groundReference = 52;
    scriptGround(0, record(101));  // the record is of the live signal, not of ground
    screen.presenter.typeLine("Y");
    screen.presenter.keysOnWait.insert(screen.presenter.keysOnWait.end(), {" ", " "});

    configureGroundReference(program);

    EXPECT_EQ(state.groundReference, 52);
    EXPECT_EQ(state.waveform, record(101));
    // The refused command is in the log too, since the attempt is recorded. Both settings were
    // read, so both are written back, even to the plug-in that never changed.
    EXPECT_EQ(driver.commands(), (Commands{{97, "CPL?"},
                                           {97, "CPL GND"},
                                           {98, "MOD?"},
                                           {98, "MOD PPA"},
                                           {96, "MAI?"},
                                           {96, "MODE DIG;DIG DAT;ATC;READ ATC"},
                                           {97, "CPL DC"},
                                           {98, "MOD NORM"},
                                           {96, mainAnswer() + kClosing}}));
    EXPECT_TRUE(screen.presenter.keysOnWait.empty());  // the write's report and the state
  }
}

TEST_F(GroundReferenceTest, AFailedRecordKeepsThePreviousLevelAndTheWaveform) {
  state.groundReference = 52;
  state.waveform = record(7);
  driver.answer(97, "CPL DC");
  driver.answer(98, "MOD NORM");
  driver.answer(96, "MAI DIG;");
  driver.poll(96, 82);
  // Queued after the "MAI?" answer, so that query still succeeds and the failure meets the block
  // read.
  driver.failRead(96);  // the block's header
  screen.presenter.typeLine("Y");
  screen.presenter.keysOnWait.insert(screen.presenter.keysOnWait.end(), {" ", " ", " "});

  configureGroundReference(program);

  EXPECT_EQ(state.groundReference, 52);
  EXPECT_EQ(state.waveform, record(7));
  const Commands commands = driver.commands();
  // Nine commands are the full sequence: a failed record skips no step, and the two plug-ins are
  // restored at index 6 and 7.
  ASSERT_EQ(commands.size(), 9u);
  EXPECT_EQ(commands[6], (std::pair<int, std::string>{97, "CPL DC"}));
  EXPECT_EQ(commands[7], (std::pair<int, std::string>{98, "MOD NORM"}));
  EXPECT_EQ(screen.row(10), "GPIB error reading waveform, IBSTA=$C000, IBERR= 0, IBCNT= 0");
  // The second report of the failed header read names its cause too.
  EXPECT_EQ(screen.row(11), "  No answer from the DQ2270 within the time limit");
  EXPECT_EQ(screen.row(14), "Ground reference is enabled");
}

TEST_F(GroundReferenceTest, AnUnansweredMainQueryLeavesBlanksBeforeTheClosingCommand) {
  driver.answer(97, "CPL DC");
  driver.answer(98, "MOD NORM");
  // The first read at 96 is the one for "MAI?", so this failure must be queued ahead of the block.
  driver.failRead(96);  // "MAI?"
  driver.poll(96, 82);
  testing::queueBlock(driver, 96, std::vector<std::int16_t>(512, 103));
  screen.presenter.typeLine("Y");
  screen.presenter.keysOnWait.insert(screen.presenter.keysOnWait.end(), {" ", " "});
  configureGroundReference(program);
  // The main setting has no part in the level: 103 is halved to 51.5 and rounded to 52 as usual.
  EXPECT_EQ(state.groundReference, 52);
  EXPECT_EQ(driver.commands().back(),
            (std::pair<int, std::string>{96, std::string(20, ' ') + kClosing}));
}

}  // namespace
}  // namespace dq
