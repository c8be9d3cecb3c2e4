// The completion wait after a command, and the status poll of menu choice 2.
#include "session/completion_poll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/keys.h"
#include "support/fake_driver.h"
#include "support/scripted_console.h"

namespace dq {
namespace {

using testing::FakeCall;
const std::string kEsc(1, key::escape);

struct CompletionPollTest : ::testing::Test {
  testing::ScriptedConsole screen;
  testing::FakeDriver driver;
  ProgramState state;
  Program program{state, screen.console, driver};

  CompletionPollTest() { driver.selected = 96; }

  long polls() const {
    return std::count(driver.log.begin(), driver.log.end(), FakeCall{96, "rsp"});
  }
  long clears() const {
    return std::count(driver.log.begin(), driver.log.end(), FakeCall{96, "clr"});
  }
};

TEST_F(CompletionPollTest, ACompletionByteOnTheFirstPollEndsTheLineWithoutADot) {
  for (std::int16_t done : {2, 18, 66, 82}) {
    SCOPED_TRACE(done);
    ScreenModel fresh;
    screen.console.screen = fresh;
    driver.log.clear();
    driver.poll(96, done);
    printText(screen.console, "Removing any defects from DQ2270 CRT");
    EXPECT_EQ(pollUntilDone(program).end, CompletionWait::completed);
    EXPECT_EQ(screen.row(1), "Removing any defects from DQ2270 CRT");
    EXPECT_EQ(screen.console.screen.cursorRow, 2);
    EXPECT_EQ(screen.console.screen.cursorColumn, 1);
    EXPECT_EQ(polls(), 1);
  }
}

TEST_F(CompletionPollTest, EveryOtherByteIsADotAndATenthOfASecond) {
  for (std::int16_t notDone : {0, 6, 3, 0x40, 0x10, 0x20, 0x03, 0x53}) driver.poll(96, notDone);
  driver.poll(96, 66);
  printText(screen.console, "Reading");
  EXPECT_EQ(pollUntilDone(program).end, CompletionWait::completed);
  EXPECT_EQ(screen.row(1), "Reading........");
  EXPECT_EQ(screen.console.screen.cursorRow, 2);
  EXPECT_EQ(polls(), 9);
  // Eight pauses of a tenth of a second (a pause may round up to the next millisecond).
  EXPECT_GE(screen.clock.monotonicSeconds(), 0.8);
  EXPECT_LT(screen.clock.monotonicSeconds(), 0.81);
  EXPECT_EQ(clears(), 0);
  EXPECT_EQ(screen.presenter.keyWaits, 0);
}

TEST_F(CompletionPollTest, EscCancelsTheWaitAtOnceClearsTheDeviceAndLeavesATimeout) {
  driver.idlePollByte = 0;
  screen.presenter.timedKeys.emplace_back(0.25, kEsc);
  screen.presenter.keysOnWait.push_back(" ");
  state.transferStatus = TransferStatus::pass;
  printText(screen.console, "Reading");

  EXPECT_EQ(pollUntilDone(program).end, CompletionWait::cancelled);

  EXPECT_EQ(screen.rowsToCursor(),
            (std::vector<std::string>{"Reading...", "", "Wait for DQ2270 completion cancelled",
                                      "Press <Space Bar> to continue", ""}));
  EXPECT_EQ(polls(), 3);
  // The pause in which Esc came ended with it.
  EXPECT_DOUBLE_EQ(screen.clock.monotonicSeconds(), 0.25);
  EXPECT_EQ(driver.log.back(), (FakeCall{96, "clr"}));
  // The program's record holds a timed-out transfer; the driver's own words are its own.
  EXPECT_EQ(state.heldStatus.ibsta, 0xC000);
  EXPECT_EQ(state.heldStatus.iberr, 6);
  EXPECT_EQ(state.heldStatus.ibcnt, 0);
  EXPECT_EQ(driver.lastStatus().ibsta, ibsta::CMPL);
  EXPECT_EQ(state.transferStatus, TransferStatus::fail);
}

// Keys other than Esc typed during the wait are the operator's type-ahead: they stay
// waiting for the next prompt, and the pauses keep their length while keys wait.
TEST_F(CompletionPollTest, OtherKeysTypedDuringTheWaitNeitherCancelNorEndItAndStayWaiting) {
  screen.presenter.timedKeys.emplace_back(0.05, "7");
  screen.presenter.timedKeys.emplace_back(0.12, extendedKey(scan::up));
  driver.poll(96, 0);
  driver.poll(96, 0);
  driver.poll(96, 0);
  driver.poll(96, 82);
  EXPECT_EQ(pollUntilDone(program).end, CompletionWait::completed);
  EXPECT_EQ(polls(), 4);
  EXPECT_EQ(clears(), 0);
  EXPECT_EQ(screen.console.keyboard.keys, (std::deque<std::string>{"7", extendedKey(scan::up)}));
  EXPECT_GE(screen.clock.monotonicSeconds(), 0.3);
  EXPECT_LT(screen.clock.monotonicSeconds(), 0.31);
}

TEST_F(CompletionPollTest, EscAfterOtherKeysStillCancels) {
  driver.idlePollByte = 0;
  screen.console.keyboard.keys.push_back("5");  // typed while the command was sent
  screen.presenter.timedKeys.emplace_back(0.15, kEsc);
  screen.presenter.keysOnWait.push_back(" ");
  EXPECT_EQ(pollUntilDone(program).end, CompletionWait::cancelled);
  EXPECT_DOUBLE_EQ(screen.clock.monotonicSeconds(), 0.15);
  EXPECT_EQ(clears(), 1);
}

// A single-shot trigger or a long average may keep the digitizer busy for minutes: as long
// as the polls succeed the wait goes on, and the device is never cleared.
TEST_F(CompletionPollTest, HasNoTimeLimitWhileThePollsSucceed) {
  constexpr int kBusyPolls = 1500;  // two and a half minutes of tenths of a second
  for (int k = 0; k < kBusyPolls; ++k) driver.poll(96, k % 2 == 0 ? 0x10 : 0);
  driver.poll(96, 18);
  printText(screen.console, "Reading");
  EXPECT_EQ(pollUntilDone(program).end, CompletionWait::completed);
  EXPECT_EQ(polls(), kBusyPolls + 1);
  EXPECT_GE(screen.clock.monotonicSeconds(), 150.0);
  EXPECT_LT(screen.clock.monotonicSeconds(), 152.0);
  EXPECT_EQ(clears(), 0);
  EXPECT_EQ(screen.presenter.keyWaits, 0);
  // The dots fill the rows and the line end follows the last of them.
  EXPECT_EQ(screen.row(screen.console.screen.cursorRow - 1),
            std::string((std::string("Reading").size() + kBusyPolls) % 80, '.'));
  EXPECT_EQ(screen.console.screen.cursorColumn, 1);
}

TEST_F(CompletionPollTest, ThreeFailedPollsInARowMeanNoDeviceAnswers) {
  for (int k = 0; k < 3; ++k) driver.failPoll(96, {0x8000, 0, 6});
  screen.presenter.keysOnWait.push_back(" ");
  printText(screen.console, "Reading");
  EXPECT_EQ(pollUntilDone(program).end, CompletionWait::abandoned);
  EXPECT_EQ(polls(), 3);
  EXPECT_EQ(screen.rowsToCursor(),
            (std::vector<std::string>{"Reading..", "", "No completion reported by DQ2270",
                                      "Press <Space Bar> to continue", ""}));
  EXPECT_EQ(clears(), 1);
  // The program's record holds a timed-out transfer; the driver's own words are its own.
  EXPECT_EQ(state.heldStatus.ibsta, 0xC000);
  EXPECT_EQ(state.heldStatus.iberr, 6);
  EXPECT_EQ(state.heldStatus.ibcnt, 0);
  EXPECT_EQ(driver.lastStatus().ibsta, ibsta::CMPL);
}

TEST_F(CompletionPollTest, APollThatSucceedsBetweenFailuresStartsTheCountAgain) {
  driver.failPoll(96);
  driver.failPoll(96);
  driver.poll(96, 0);
  driver.failPoll(96);
  driver.failPoll(96);
  driver.poll(96, 82);
  EXPECT_EQ(pollUntilDone(program).end, CompletionWait::completed);
  EXPECT_EQ(polls(), 6);
  EXPECT_EQ(clears(), 0);
}

struct UnitStatusTest : CompletionPollTest {};

TEST_F(UnitStatusTest, PollsTheThreeUnitsAtTheirOwnAddressesWhateverTheSetting) {
  state.secondaryAddress = 5;
  driver.poll(96, 66);
  driver.poll(97, 0);
  driver.poll(98, 18);
  screen.presenter.keysOnWait.push_back(" ");
  pollUnitStatus(program);
  EXPECT_EQ(driver.log, (std::vector<FakeCall>{{96, "rsp"}, {97, "rsp"}, {98, "rsp"}}));
  EXPECT_EQ(
      screen.rowsToCursor(),
      (std::vector<std::string>{"", "MAINFRAME SRQ: 66, VERTICAL PLUGGIN SRQ: 0, TIMEBASE SRQ: 18",
                                "Press <Space Bar> to continue", ""}));
  EXPECT_EQ(state.unitStatus, (std::array<std::int16_t, 3>{66, 0, 18}));
  EXPECT_EQ(driver.selected, 98);
  // A poll never reports a transfer as passed.
  EXPECT_EQ(state.transferStatus, TransferStatus::fail);
}

TEST_F(UnitStatusTest, AFailedPollIsReportedKeepsThePreviousValueAndTheOthersArePolled) {
  state.unitStatus = {1, 7, 2};
  state.transferStatus = TransferStatus::pass;
  driver.poll(96, 82);
  driver.failPoll(97);
  driver.poll(98, 0);
  screen.presenter.keysOnWait = {" ", " "};
  pollUnitStatus(program);
  EXPECT_EQ(screen.rowsToCursor(),
            (std::vector<std::string>{"", "ERROR HANDLING SRQ, IBSTA= $C000, IBERR= 6, IBCNT= 0",
                                      "  No answer from the DQ2270 within the time limit",
                                      "Press <Space Bar> to continue", "",
                                      "MAINFRAME SRQ: 82, VERTICAL PLUGGIN SRQ: 7, TIMEBASE SRQ: 0",
                                      "Press <Space Bar> to continue", ""}));
  EXPECT_EQ(state.unitStatus, (std::array<std::int16_t, 3>{82, 7, 0}));
  EXPECT_EQ(state.transferStatus, TransferStatus::fail);
  EXPECT_EQ(driver.lastStatus().iberr, 0);
}

TEST_F(UnitStatusTest, WithNoDriverEveryUnitIsReportedAndShownAsBefore) {
  for (int address : {96, 97, 98}) driver.failPoll(address, {0x8000, 0, 6});
  screen.presenter.keysOnWait = {" ", " ", " ", " "};
  pollUnitStatus(program);
  EXPECT_EQ(screen.row(2), "ERROR HANDLING SRQ, IBSTA= $8000, IBERR= 0, IBCNT= 6");
  EXPECT_EQ(screen.row(3), "  No such device or address (system error 6)");
  EXPECT_EQ(screen.row(14), "MAINFRAME SRQ: 0, VERTICAL PLUGGIN SRQ: 0, TIMEBASE SRQ: 0");
  EXPECT_EQ(screen.presenter.keyWaits, 4);
}

}  // namespace
}  // namespace dq
