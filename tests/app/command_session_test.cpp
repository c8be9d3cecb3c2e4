// The commands' frame around the menu's actions: the digitizer opened as start-up opens
// it, failures as one line, and a stop signal that ends the completion wait, clears the
// device and sets the exit status.
#include "app/command_session.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "acquire/defect_removal.h"
#include "app/recording_driver.h"
#include "platform/unexpected_error.h"
#include "session/completion_poll.h"

namespace dq {
namespace {

using testing::RecordingDriver;

struct CommandRun {
  int status = 0;
  std::string err;
};

CommandRun runWork(RecordingDriver& driver, const CommandLine& options, const CommandWork& work) {
  ::testing::internal::CaptureStderr();
  CommandRun run;
  run.status = runOnDriver(options, driver, work);
  run.err = ::testing::internal::GetCapturedStderr();
  return run;
}

TEST(CommandSession, FailureLinesTellTheCauseAndTheStatusWords) {
  struct Case {
    TransferResult failure;
    const char* line;
  };
  const Case cases[] = {
      // A missing listener names the address and the option that sets it, whatever the
      // backend says.
      {{{0x8000, 2, 0}, "no listener", 0, "GPIB error on write"},
       "dq2270: GPIB error on write: No listener at GPIB address 7: is the DQ2270 on and set "
       "to that address? (--address sets it) (IBSTA=$8000, IBERR= 2, IBCNT= 0)"},
      {{{0xC100, 6, 0}, "", 0, "GPIB error on read"},
       "dq2270: GPIB error on read: No answer from the DQ2270 within the time limit "
       "(IBSTA=$C100, IBERR= 6, IBCNT= 0)"},
      {{{0x8000, 0, 104}, "", 0, "GPIB error on write"},
       "dq2270: GPIB error on write: Connection reset by peer (system error 104) "
       "(IBSTA=$8000, IBERR= 0, IBCNT= 104)"},
      // Otherwise the driver's own words come first.
      {{{0x8000, 0, 111}, "Connection refused by 127.0.0.1:1234", 0, "GPIB error on write"},
       "dq2270: GPIB error on write: Connection refused by 127.0.0.1:1234 (IBSTA=$8000, "
       "IBERR= 0, IBCNT= 111)"},
  };
  for (const Case& c : cases) EXPECT_EQ(failureLine(c.failure, 7), c.line);
}

TEST(CommandSession, OpensTheDigitizerAtTheAddressesGiven) {
  SimScenario scenario;
  scenario.primaryAddress = 7;
  RecordingDriver driver(scenario);
  CommandLine options;
  options.addresses = {7, 2};
  bool ran = false;
  const CommandRun run = runWork(driver, options, [&](CommandSession& session) {
    ran = true;
    EXPECT_EQ(session.state.primaryAddress, 7);
    EXPECT_EQ(session.state.secondaryAddress, 2);
    return 0;
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> start = {"ibfind ZARDEV1", "ibpad 7", "ibsad 98", "ibclr",
                                          "ibwrt opc on;XYZ ATC"};
  EXPECT_EQ(driver.calls, start);
}

// An absent digitizer: the first command fails, the work does not run, one line, exit 1.
TEST(CommandSession, AFailedStartUpIsOneLineAndExitStatusOne) {
  SimScenario scenario;
  scenario.faults.deviceAbsent = true;
  RecordingDriver driver(scenario);
  bool ran = false;
  const CommandRun run = runWork(driver, CommandLine{}, [&](CommandSession&) {
    ran = true;
    return 0;
  });
  EXPECT_FALSE(ran);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "dq2270: GPIB error on write: No listener at GPIB address 0: is the DQ2270 on and "
            "set to that address? (--address sets it) (IBSTA=$8000, IBERR= 2, IBCNT= 0)\n");
}

// An unexpected error ends the command with its number and its name.
TEST(CommandSession, AnUnexpectedErrorIsOneLineWithItsName) {
  struct Case {
    std::int16_t number;
    const char* why;
    const char* line;
  };
  const Case cases[] = {
      {error::illegalFunctionCall, nullptr, "dq2270: unexpected error 5: Illegal function call\n"},
      {error::overflow, nullptr, "dq2270: unexpected error 6: Overflow\n"},
      {error::permissionDenied, "refused: a link owned by another user in a shared folder",
       "dq2270: unexpected error 70: refused: a link owned by another user in a shared "
       "folder\n"},
  };
  for (const Case& c : cases) {
    SimScenario scenario;
    RecordingDriver driver(scenario);
    const CommandRun run = runWork(driver, CommandLine{}, [&](CommandSession&) -> int {
      throw UnexpectedError(c.number, c.why);
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.line);
  }
}

// A failure in the middle of the work is told by its first report only.
TEST(CommandSession, TheFirstReportedFailureIsTheLine) {
  SimScenario scenario;
  scenario.faults.silentAfterQueries[0] = 0;  // the mainframe answers no query
  scenario.timing.transferTimeoutSeconds = 0.05;
  RecordingDriver driver(scenario);
  const CommandRun run = runWork(driver, CommandLine{}, [&](CommandSession& session) {
    Outcome outcome;
    outcome.note(sendCommand(session.program, "SET?"));
    std::string answer(10, ' ');
    outcome.note(readResponse(session.program, answer));
    outcome.note(readResponse(session.program, answer));
    return outcomeStatus(session, outcome);
  });
  EXPECT_EQ(run.status, 1);
  // The simulator words the cause of its timeout itself.
  EXPECT_EQ(run.err,
            "dq2270: GPIB error on read: No answer from the DQ2270 within 0.05 s (IBSTA=$C000, "
            "IBERR= 6, IBCNT= 0)\n");
}

// A SIGTERM before a completion wait: the wait ends at its first pause as on Esc, the
// steps after it still run, the device is cleared at the end and the status is 143.
TEST(CommandSession, AStopSignalEndsTheWaitAndClearsTheDevice) {
  RecordingDriver driver(SimScenario{});  // the defect removal takes 1.5 s
  const CommandRun run = runWork(driver, CommandLine{}, [&](CommandSession& session) {
    std::raise(SIGTERM);
    initializeDigitizer(session.program);
    return 0;
  });
  EXPECT_EQ(run.status, 128 + SIGTERM);
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> tail(driver.calls.end() - 6, driver.calls.end());
  const std::vector<std::string> expected = {"ibwrt DIG DEF,1024;DEF ON", "ibrsp -> 0",    "ibclr",
                                             "ibwrt XYZ ATC;DIG DAT;ATC", "ibwrt XYZ ATC", "ibclr"};
  EXPECT_EQ(tail, expected);
  // The handler is gone with the session: the default action is back.
  struct sigaction now {};
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A completion wait with a limit gives up after it and tells why.
TEST(CommandSession, ACompletionLimitEndsTheWait) {
  SimScenario scenario;
  scenario.faults.defectRemovalNeverCompletes = true;
  RecordingDriver driver(scenario);
  const CommandRun run = runWork(driver, CommandLine{}, [&](CommandSession& session) {
    session.program.completionTimeLimit = 0.25;
    return outcomeStatus(session, initializeDigitizer(session.program));
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "dq2270: No completion reported by DQ2270: no completion byte within 0.25 s "
            "(IBSTA=$C000, IBERR= 6, IBCNT= 0)\n");
}

// A driver whose device clear after a stop never returns, as a backend whose blocking call
// cannot be ended: it tells the test through a pipe when the work has begun and when the
// clear is under way.
class StuckClearDriver final : public GpibDriver {
 public:
  explicit StuckClearDriver(int tellFd) : tellFd_(tellFd) {}
  int ibfind(std::string_view) override { return ok(), 1; }
  void ibpad(int, int) override { ok(); }
  void ibsad(int, int) override { ok(); }
  void ibclr(int) override {
    ok();
    if (stop_ == nullptr || stop_->reason() == 0) return;
    tell('C');
    for (;;) ::pause();
  }
  void ibwrt(int, std::string_view data) override {
    ok();
    status.ibcnt = static_cast<std::int16_t>(data.size());
  }
  void ibrd(int, std::span<char>) override { ok(); }
  void ibrsp(int, std::int16_t& statusByte) override {
    statusByte = 0;
    ok();
  }
  void tell(char what) const {
    const ssize_t written = ::write(tellFd_, &what, 1);
    (void)written;
  }

 private:
  void ok() { status.ibsta = ibsta::CMPL; }
  int tellFd_;
};

char readOne(int fd) {
  char what = 0;
  pollfd entry{fd, POLLIN, 0};
  if (::poll(&entry, 1, 10'000) != 1 || ::read(fd, &what, 1) != 1) return 0;
  return what;
}

// A second stop signal while the command is still stopping (its device clear does not
// return) ends the command at once, by that signal, as the shell reports it (128 + N).
TEST(CommandSession, ASecondSignalWhileStillStoppingEndsTheCommandByIt) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    int tell[2];
    ASSERT_EQ(::pipe(tell), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(tell[0]);
      for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
      StuckClearDriver driver(tell[1]);
      runOnDriver(CommandLine{}, driver, [&](CommandSession& session) {
        driver.tell('W');
        sleepKeepingKeys(session.console, 30);  // the first signal ends it
        return 0;
      });
      std::_Exit(0);
    }
    ::close(tell[1]);
    EXPECT_EQ(readOne(tell[0]), 'W');
    ::kill(child, sig);
    EXPECT_EQ(readOne(tell[0]), 'C');  // stopping: the clear is under way and stays
    ::kill(child, sig);
    int status = 0;
    for (int k = 0; k < 100 && ::waitpid(child, &status, WNOHANG) == 0; ++k) ::usleep(50'000);
    if (::waitpid(child, &status, WNOHANG) == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "the second signal did not end the command";
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    }
    ::close(tell[0]);
  }
}

}  // namespace
}  // namespace dq
