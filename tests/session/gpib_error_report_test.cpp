// The GPIB error report: the error line as it always was, directly under it the cause in
// words after two blanks (the backend's own, else what IBERR and IBCNT say), then the key
// wait; and the texts of the causes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/completion_poll.h"
#include "session/gpib_error_cause.h"
#include "session/transfer.h"
#include "support/fake_driver.h"
#include "support/scripted_console.h"

namespace dq {
namespace {

using Rows = std::vector<std::string>;

struct GpibErrorReportTest : ::testing::Test {
  testing::ScriptedConsole screen;
  testing::FakeDriver driver;
  ProgramState state;
  Program program{state, screen.console, driver};
  GpibErrorReportTest() {
    driver.selected = 96;
    screen.presenter.keysOnWait = {" ", " ", " "};
  }
};

TEST_F(GpibErrorReportTest, TheCauseStandsDirectlyUnderTheErrorLineBeforeTheKeyWait) {
  driver.failingWrites.insert("VS1?");
  state.primaryAddress = 7;
  // Where nobody listens the program's own words stand, whatever the backend says: the
  // remedy is the program's address setting.
  driver.setCause("The DQ2270 does not answer at GPIB address 7 96");
  sendCommand(program, "VS1?");
  EXPECT_EQ(screen.rowsToCursor(),
            (Rows{"", "GPIB error on write, IBSTA=$8000, IBERR= 2, IBCNT= 0",
                  "  No listener at GPIB address 7: is the DQ2270 on and set to that address?",
                  "  (choice 9 sets the address)", "Press <Space Bar> to continue", ""}));
  EXPECT_EQ(screen.presenter.keyWaits, 1);
  EXPECT_EQ(state.heldStatus.iberr, 0);  // the record's, not the driver's
  EXPECT_EQ(state.transferStatus, TransferStatus::fail);
}

TEST_F(GpibErrorReportTest, TheBackendsOwnCauseComesFirst) {
  driver.failRead(96, "", StatusWords{ibsta::ERR, iberr::EDVR, 0});
  driver.setCause("Connection refused by 127.0.0.1:1");
  std::string buffer(30, ' ');
  readResponse(program, buffer);
  EXPECT_EQ(screen.rowsToCursor(),
            (Rows{"", "GPIB error on read, IBSTA=$8000, IBERR= 0, IBCNT= 0",
                  "  Connection refused by 127.0.0.1:1", "Press <Space Bar> to continue", ""}));
}

TEST_F(GpibErrorReportTest, AnUnansweredPollInTheStatusPollNamesTheTimeout) {
  driver.failPoll(96);
  driver.poll(97, 0);
  driver.poll(98, 0);
  pollUnitStatus(program);
  EXPECT_EQ(screen.row(2), "ERROR HANDLING SRQ, IBSTA= $C000, IBERR= 6, IBCNT= 0");
  EXPECT_EQ(screen.row(3), "  No answer from the DQ2270 within the time limit");
  EXPECT_EQ(screen.row(4), "Press <Space Bar> to continue");
}

// Three failed polls end the completion wait: the block's report then names the cause
// of the last of them, not the status words the wait leaves behind.
TEST_F(GpibErrorReportTest, AnAbandonedWaitPassesOnTheCauseOfTheFailedPolls) {
  for (int k = 0; k < 3; ++k) driver.failPoll(96, {ibsta::ERR, iberr::EDVR, 104});
  pollUntilDone(program);
  reportGpibError(program, "GPIB error reading waveform, IBSTA=$");
  const Rows rows = screen.rowsToCursor();
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(
      Rows(rows.end() - 4, rows.end()),
      (Rows{"GPIB error reading waveform, IBSTA=$C000, IBERR= 6, IBCNT= 0",
            "  Connection reset by peer (system error 104)", "Press <Space Bar> to continue", ""}));
}

TEST(GpibErrorCause, WhatTheStatusWordsSay) {
  struct Case {
    StatusWords status;
    const char* cause;
  };
  const Case cases[] = {
      {{ibsta::ERR, iberr::ENOL, 0},
       "No listener at GPIB address 4: is the DQ2270 on and set to that address? (choice 9 "
       "sets the address)"},
      {{ibsta::ERR | ibsta::TIMO, iberr::EABO, 0},
       "No answer from the DQ2270 within the time limit"},
      {{ibsta::ERR, iberr::EABO, 0}, "The transfer was abandoned"},
      {{ibsta::ERR, iberr::EDVR, 111}, "Connection refused (system error 111)"},
      {{ibsta::ERR, iberr::EDVR, 2}, "No such file or directory (system error 2)"},
      {{ibsta::ERR, iberr::EDVR, 0}, "System error in the GPIB driver"},
      {{ibsta::ERR, iberr::EDVR, 9999}, "System error 9999"},
      {{ibsta::ERR, iberr::ECIC, 0},
       "The GPIB interface is not the controller in charge of the bus"},
      {{ibsta::ERR, iberr::EARG, 0}, "The GPIB driver refused an argument of the call"},
      {{ibsta::ERR, iberr::ENEB, 0}, "No GPIB interface board: is it installed and configured?"},
      {{ibsta::ERR, iberr::EBUS, 0}, "No device accepted the command bytes on the GPIB"},
      {{ibsta::ERR, 42, 0}, "GPIB driver error 42"},
      // Without ERR, iberr 0 is no system error and ibcnt a count, not an error number.
      {{ibsta::CMPL | ibsta::END, iberr::EDVR, 101},
       "The GPIB driver reported no error for the call"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    EXPECT_EQ(gpibErrorCause(c.status, 4), c.cause);
  }
}

TEST(GpibErrorCause, RowsBreakBetweenWordsWithinTheScreenWidth) {
  EXPECT_EQ(causeRows("The adapter closed the connection"),
            (Rows{"  The adapter closed the connection"}));
  const Rows rows = causeRows(
      "No listener at GPIB address 0: is the DQ2270 on and set to that address? (choice 9 sets "
      "the address)");
  EXPECT_EQ(rows,
            (Rows{"  No listener at GPIB address 0: is the DQ2270 on and set to that address?",
                  "  (choice 9 sets the address)"}));
  // A word longer than a row is cut where the row ends.
  const Rows long_ = causeRows("x " + std::string(100, 'y'));
  ASSERT_EQ(long_.size(), 3u);
  EXPECT_EQ(long_[0], "  x");
  EXPECT_EQ(long_[1], "  " + std::string(77, 'y'));
  EXPECT_EQ(long_[2], "  " + std::string(23, 'y'));
  for (const std::string& row : rows) EXPECT_LE(row.size(), 79u);
}

}  // namespace
}  // namespace dq
