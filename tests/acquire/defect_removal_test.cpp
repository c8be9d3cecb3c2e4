// Menu choice 3: the CRT defect removal.
#include "acquire/defect_removal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquire/program_fixture.h"
#include "platform/keys.h"

namespace dq {
namespace {

using testing::FakeCall;

// Checks the defect removal as a fixed sequence: the removal command, a wait for completion by
// serial polls, then the command that restores the ATC display. The tests vary how the wait ends
// and whether the first command gets through. The restoring command must come last in each case.
struct DefectRemovalTest : testing::ProgramFixture {};

TEST_F(DefectRemovalTest, GoesToSecondaryAddress96WhateverTheSettingAndWaitsForCompletion) {
  state.secondaryAddress = 4;
  driver.selected = 98;
  // Five polls report no completion and the sixth ends the wait, which gives the five dots on the
  // screen and the 2 writes + 6 polls in the log.
  for (int k = 0; k < 5; ++k) driver.poll(96, 0);
  driver.poll(96, 66);
  state.waveform.fill(3);
  state.groundReference = 12;
  const ProgramState before = state;

  runDefectRemoval(program);

  EXPECT_EQ(driver.commands(),
            (Commands{{96, "DIG DEF,1024;DEF ON"}, {96, "XYZ ATC;DIG DAT;ATC"}}));
  EXPECT_EQ(driver.log.size(), 2u + 6u);
  EXPECT_EQ(driver.selected, 96);
  EXPECT_EQ(screen.rowsToCursor(),
            (std::vector<std::string>{"", "Removing any defects from DQ2270 CRT.....", ""}));
  EXPECT_EQ(state.transferStatus, TransferStatus::pass);
  ProgramState after = state;
  after.transferStatus = before.transferStatus;
  EXPECT_EQ(after.waveform, before.waveform);
  EXPECT_EQ(after.groundReference, before.groundReference);
  EXPECT_EQ(after.unitStatus, before.unitStatus);
  EXPECT_EQ(after.verticalScale, before.verticalScale);
}

TEST_F(DefectRemovalTest, AFailedCommandIsReportedAndEveryStepStillRuns) {
  driver.failingWrites.insert("DIG DEF,1024;DEF ON");
  // This byte ends the wait at the first poll, so no dots follow the message on row 2.
  driver.poll(96, 2);
  screen.presenter.keysOnWait = {" "};
  runDefectRemoval(program);
  EXPECT_EQ(driver.log,
            (std::vector<FakeCall>{
                {96, "wrt DIG DEF,1024;DEF ON"}, {96, "rsp"}, {96, "wrt XYZ ATC;DIG DAT;ATC"}}));
  EXPECT_EQ(screen.row(2), "Removing any defects from DQ2270 CRT");
  EXPECT_EQ(screen.row(3), "GPIB error on write, IBSTA=$8000, IBERR= 2, IBCNT= 0");
}

TEST_F(DefectRemovalTest, ACancelledWaitClearsTheDeviceAndTheRestoreStillFollows) {
  driver.idlePollByte = 0;
  // With a pause of a tenth of a second after each dot, Esc at 0.42 s falls into the fifth pause,
  // hence five dots.
  screen.presenter.timedKeys.emplace_back(0.42, std::string(1, key::escape));
  screen.presenter.keysOnWait = {" "};
  runDefectRemoval(program);
  EXPECT_EQ(screen.rowsToCursor(),
            (std::vector<std::string>{"", "Removing any defects from DQ2270 CRT.....", "",
                                      "Wait for DQ2270 completion cancelled",
                                      "Press <Space Bar> to continue", ""}));
  // Stops the test on a shorter log, where size() - 2 would wrap around and index out of bounds.
  ASSERT_GE(driver.log.size(), 2u);
  EXPECT_EQ(driver.log[driver.log.size() - 2], (FakeCall{96, "clr"}));
  EXPECT_EQ(driver.log.back(), (FakeCall{96, "wrt XYZ ATC;DIG DAT;ATC"}));
}

}  // namespace
}  // namespace dq
