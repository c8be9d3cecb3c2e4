/*
 * Checks the simulated driver as a client sees it, through calls that leave a status word, an
 * error code and a count in lastStatus(). The next call overwrites these, so they are checked
 * right after the call concerned. The usual path is ibfind for a descriptor, ibpad and ibsad to
 * address a unit, ibwrt to send a message and ibrd to fetch its answer. Time is a manual clock
 * that the tests advance and that a waiting read moves on by itself, so time-outs cost no real
 * time. Faults are set in the scenario before the driver is built from it.
 */
#include "sim/sim_driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace dq {
namespace {

// A driver with its descriptor open and addressed to the mainframe, ready for ibwrt. Secondary
// address 96 is unit 0, and select() adds the unit number: 97 for the vertical unit, 98 for the
// timebase.
struct Rig {
  explicit Rig(SimScenario scenario = {}) : driver(scenario, clock) {
    ud = driver.ibfind("ZARDEV1");
    driver.ibpad(ud, scenario.primaryAddress);
    driver.ibsad(ud, 96);
  }

  void select(int unit) { driver.ibsad(ud, 96 + unit); }

  // Returns just the bytes that the count reports, so a time-out gives an empty string. The count
  // is held at 0 or above because a negative one would turn into a huge length. After an EDVR
  // error the count is an errno, not a length, so check the status before using the text.
  std::string read(std::size_t size) {
    std::string buffer(size, ' ');
    driver.ibrd(ud, buffer);
    return buffer.substr(0, static_cast<std::size_t>(std::max<int>(0, driver.lastStatus().ibcnt)));
  }

  // Must stay above the driver: members are built in the order of declaration, and the driver's
  // constructor is given the clock.
  ManualSimClock clock;
  SimDriver driver;
  int ud = -1;
};

TEST(SimDriver, FindsOnlyZardev1AndReturnsTheSameDescriptorAgain) {
  ManualSimClock clock;
  SimDriver driver(SimScenario{}, clock);
  EXPECT_EQ(driver.ibfind("ZARDEV2"), -1);
  EXPECT_EQ(driver.lastStatus().ibsta, ibsta::ERR);
  EXPECT_EQ(driver.lastStatus().iberr, iberr::EDVR);
  // With EDVR the count field carries a system errno instead of a number of bytes.
  EXPECT_EQ(driver.lastStatus().ibcnt, ENOENT);
  // Device names are matched with their case.
  EXPECT_EQ(driver.ibfind("zardev1"), -1);
  const int ud = driver.ibfind("ZARDEV1");
  EXPECT_GE(ud, 0);
  EXPECT_FALSE(driver.lastStatus().ibsta & ibsta::ERR);
  EXPECT_EQ(driver.ibfind("ZARDEV1"), ud);
}

TEST(SimDriver, CallsOnAnUnknownDescriptorFail) {
  ManualSimClock clock;
  SimDriver driver(SimScenario{}, clock);
  driver.ibwrt(-1, "VS1?");
  EXPECT_EQ(driver.lastStatus().ibsta, ibsta::ERR);
  EXPECT_EQ(driver.lastStatus().iberr, iberr::EDVR);
  // A recognisable start value shows that a failed poll leaves the caller's variable alone.
  std::int16_t spr = 1234;
  driver.ibrsp(-1, spr);
  EXPECT_EQ(spr, 1234);
}

TEST(SimDriver, AddressRangesAreChecked) {
  Rig r;
  struct Case {
    bool primary;
    int value;
    bool ok;
  };
  // Primary addresses run from 0 to 30. Secondary addresses run from 96 to 126, and 0 is accepted
  // too, standing for no secondary address.
  const Case cases[] = {{true, 0, true},    {true, 30, true},   {true, 31, false},
                        {true, -1, false},  {false, 0, true},   {false, 96, true},
                        {false, 126, true}, {false, 95, false}, {false, 127, false},
                        {false, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    if (c.primary)
      r.driver.ibpad(r.ud, c.value);
    else
      r.driver.ibsad(r.ud, c.value);
    EXPECT_EQ((r.driver.lastStatus().ibsta & ibsta::ERR) == 0, c.ok);
    if (!c.ok) {
      EXPECT_EQ(r.driver.lastStatus().iberr, iberr::EARG);
    }
  }
}

TEST(SimDriver, QueryAnswerWithEndAndCount) {
  Rig r;
  r.select(1);
  r.driver.ibwrt(r.ud, "VS1?");
  EXPECT_EQ(r.driver.lastStatus().ibsta & ibsta::ERR, 0);
  EXPECT_EQ(r.driver.lastStatus().ibcnt, 4);
  std::string buffer(30, ' ');
  r.driver.ibrd(r.ud, buffer);
  // The answer overwrites 10 of the 30 places and the blanks behind it stay; no terminator or NUL
  // is added. The client must go by the count.
  EXPECT_EQ(buffer, "VS1 5.0E-2" + std::string(20, ' '));
  EXPECT_TRUE(r.driver.lastStatus().ibsta & ibsta::END);
  EXPECT_EQ(r.driver.lastStatus().ibcnt, 10);
}

TEST(SimDriver, ShortBufferLeavesTheRestForTheNextRead) {
  Rig r;
  r.select(2);
  r.driver.ibwrt(r.ud, "SET?");
  EXPECT_EQ(r.read(5), "HS1 2");
  // END comes with the last byte of the answer, so its absence tells the client that more is
  // waiting. The next read goes on at the sixth byte, in the middle of the number.
  EXPECT_FALSE(r.driver.lastStatus().ibsta & ibsta::END);
  EXPECT_EQ(r.read(100), ".0E-4;MOD NORM;TRS AUTO");
  EXPECT_TRUE(r.driver.lastStatus().ibsta & ibsta::END);
}

TEST(SimDriver, ReadWithNothingToAnswerTimesOutOnTheClock) {
  Rig r;
  const double before = r.clock.now();
  std::string buffer(30, 'x');
  r.driver.ibrd(r.ud, buffer);
  EXPECT_EQ(r.driver.lastStatus().ibsta, ibsta::ERR | ibsta::TIMO);
  // The same value written out: 0x8000 for ERR plus 0x4000 for TIMO.
  EXPECT_EQ(r.driver.lastStatus().ibsta, 0xC000);
  EXPECT_EQ(r.driver.lastStatus().iberr, iberr::EABO);
  EXPECT_EQ(r.driver.lastStatus().ibcnt, 0);
  EXPECT_EQ(buffer, std::string(30, 'x'));
  // The wait lasts the full default transfer limit, 3 s, all of it on the simulated clock.
  EXPECT_DOUBLE_EQ(r.clock.now() - before, 3.0);
}

// A timed-out transfer says the time limit in its cause; the next call that succeeds, or
// fails for another reason, clears it.
TEST(SimDriver, ATimeoutsCauseNamesTheTransferTimeLimit) {
  SimScenario scenario;
  scenario.timing.transferTimeoutSeconds = 0.5;
  Rig r(scenario);
  std::string buffer(30, 'x');
  r.driver.ibrd(r.ud, buffer);
  EXPECT_EQ(r.driver.lastCause(), "No answer from the DQ2270 within 0.5 s");
  r.driver.ibwrt(r.ud, "VS1?");
  EXPECT_EQ(r.driver.lastCause(), "");
  // This read takes the one answer that "VS1?" produced, so the read after it finds nothing and
  // times out again, setting a cause for the failing write below to clear.
  r.driver.ibrd(r.ud, buffer);
  EXPECT_EQ(r.driver.lastCause(), "");
  r.driver.ibrd(r.ud, buffer);
  EXPECT_NE(r.driver.lastCause(), "");
  // 99 is one past the three units, so the write fails with ENOL and not through time.
  r.driver.ibsad(r.ud, 99);
  r.driver.ibwrt(r.ud, "VS1?");
  EXPECT_EQ(r.driver.lastStatus().iberr, iberr::ENOL);
  EXPECT_EQ(r.driver.lastCause(), "");
}

TEST(SimDriver, BlockReadWaitsForTheAcquisitionThenComesInPieces) {
  Rig r;
  r.driver.ibwrt(r.ud, "MODE DIG;DIG DAT;ATC;READ ATC");
  std::int16_t spr = -1;
  // A poll returns at once with 0 while the record is still running; the read below is what waits.
  r.driver.ibrsp(r.ud, spr);
  EXPECT_EQ(spr, 0);
  const double before = r.clock.now();
  // The header is "%" and a two-byte count, 0x0401 = 1025: 1024 data bytes and the checksum.
  EXPECT_EQ(r.read(3), "%\x04\x01");
  EXPECT_NEAR(r.clock.now() - before, 0.3, 1e-9) << "the read waited for the record";
  EXPECT_FALSE(r.driver.lastStatus().ibsta & ibsta::END);
  std::string data(1024, '\0');
  r.driver.ibrd(r.ud, data);
  EXPECT_EQ(r.driver.lastStatus().ibcnt, 1024);
  EXPECT_FALSE(r.driver.lastStatus().ibsta & ibsta::END);
  // Asks for four bytes and gets the two that are left, checksum and line feed, the last of them
  // with END.
  const std::string trailer = r.read(4);
  EXPECT_EQ(trailer.size(), 2u);
  EXPECT_EQ(trailer[1], '\n');
  EXPECT_TRUE(r.driver.lastStatus().ibsta & ibsta::END);
}

TEST(SimDriver, PollGivesCompletionThenClearsRequestService) {
  Rig r;
  r.driver.ibwrt(r.ud, "DIG DEF,1024;DEF ON");
  std::int16_t spr = -1;
  r.driver.ibrsp(r.ud, spr);
  EXPECT_EQ(spr, 0);
  r.clock.advance(1.5);
  r.driver.ibrsp(r.ud, spr);
  // 66 is 64, request service, plus 2, operation complete. The poll clears the 64, so the next one
  // gives 2.
  EXPECT_EQ(spr, 66);
  r.driver.ibrsp(r.ud, spr);
  EXPECT_EQ(spr, 2);
}

TEST(SimDriver, NoListenerAtOtherAddresses) {
  struct Case {
    int pad;
    int sad;
  };
  // One past the last unit, no secondary address, and a primary address other than the
  // instrument's 0.
  for (const Case c : {Case{0, 99}, Case{0, 0}, Case{5, 96}}) {
    SCOPED_TRACE(std::to_string(c.pad) + " " + std::to_string(c.sad));
    Rig r;
    r.driver.ibpad(r.ud, c.pad);
    r.driver.ibsad(r.ud, c.sad);
    r.driver.ibwrt(r.ud, "VS1?");
    EXPECT_EQ(r.driver.lastStatus().ibsta, ibsta::ERR);
    EXPECT_EQ(r.driver.lastStatus().iberr, iberr::ENOL);
    std::int16_t spr = 77;
    r.driver.ibrsp(r.ud, spr);
    // A write notices at once that nobody listens, but a poll or a read can only wait for an
    // answer, so these two end in a time-out.
    EXPECT_EQ(r.driver.lastStatus().ibsta, ibsta::ERR | ibsta::TIMO);
    EXPECT_EQ(spr, 77) << "a failed poll stores nothing";
    r.read(10);
    EXPECT_EQ(r.driver.lastStatus().iberr, iberr::EABO);
  }
}

TEST(SimDriver, DeviceAbsent) {
  SimScenario s;
  s.faults.deviceAbsent = true;
  Rig r(s);
  r.driver.ibclr(r.ud);
  EXPECT_EQ(r.driver.lastStatus().iberr, iberr::ENOL);
  r.driver.ibwrt(r.ud, "opc on;XYZ ATC");
  EXPECT_EQ(r.driver.lastStatus().ibsta, ibsta::ERR);
  EXPECT_EQ(r.driver.lastStatus().iberr, iberr::ENOL);
  const double before = r.clock.now();
  r.read(30);
  EXPECT_EQ(r.driver.lastStatus().ibsta, 0xC000);
  EXPECT_DOUBLE_EQ(r.clock.now() - before, 3.0);
}

TEST(SimDriver, DeviceClearThroughTheDriver) {
  Rig r;
  // Leaves two things for the clear to remove: a running acquisition and the error bit from "BAD".
  // The 1 s below is longer than the 0.3 s of a record, so a surviving acquisition would show in
  // the poll.
  r.driver.ibwrt(r.ud, "READ ATC;BAD");
  r.driver.ibclr(r.ud);
  EXPECT_EQ(r.driver.lastStatus().ibsta & ibsta::ERR, 0);
  r.clock.advance(1);
  std::int16_t spr = -1;
  r.driver.ibrsp(r.ud, spr);
  EXPECT_EQ(spr, 0);
  EXPECT_EQ(r.driver.instrument().deviceClears, 1);
}

TEST(SimDriver, SilentUnitQueriesTimeOut) {
  SimScenario s;
  s.faults.silentAfterQueries[1] = 1;
  Rig r(s);
  r.select(1);
  r.driver.ibwrt(r.ud, "CPL?");
  EXPECT_EQ(r.read(20), "CPL DC");
  r.driver.ibwrt(r.ud, "CPL?");
  EXPECT_EQ(r.driver.lastStatus().ibsta & ibsta::ERR, 0) << "the silent unit still listens";
  r.read(20);
  EXPECT_EQ(r.driver.lastStatus().ibsta, 0xC000);
}

TEST(SimDriver, CompletionThatNeverComesTimesTheBlockReadOut) {
  SimScenario s;
  s.faults.acquisitionNeverCompletes = true;
  Rig r(s);
  r.driver.ibwrt(r.ud, "READ ATC");
  // 600 polls at 0.1 s make 60 simulated seconds, far beyond the normal 0.3 s.
  for (int i = 0; i < 600; ++i) {
    std::int16_t spr = -1;
    r.driver.ibrsp(r.ud, spr);
    ASSERT_EQ(spr, 0);
    r.clock.advance(0.1);
  }
  r.read(3);
  EXPECT_EQ(r.driver.lastStatus().ibsta, 0xC000);
}

TEST(SimDriver, ShortBlockEndsEarlyWithEnd) {
  SimScenario s;
  s.faults.shortBlockDataBytes = 10;
  // Records are complete at once, so the reads below do not wait.
  s.timing.factor = 0;
  Rig r(s);
  r.driver.ibwrt(r.ud, "READ ATC");
  EXPECT_EQ(r.read(3).size(), 3u);
  std::string data(1024, '\0');
  r.driver.ibrd(r.ud, data);
  EXPECT_EQ(r.driver.lastStatus().ibcnt, 10);
  // A short block looks like a good transfer, END set and ERR clear. Only the count, 10 instead of
  // 1024, gives it away.
  EXPECT_TRUE(r.driver.lastStatus().ibsta & ibsta::END);
  EXPECT_FALSE(r.driver.lastStatus().ibsta & ibsta::ERR);
}

TEST(SimDriver, LinkDropsAfterItsBytesUntilTheNextIbfind) {
  SimScenario s;
  // Bytes are counted across calls: 4 for "ATC;" and then 5 of the 8 in "READ ATC".
  s.faults.dropAfterBytes = 4 + 5;
  s.timing.factor = 0;
  Rig r(s);
  r.driver.ibwrt(r.ud, "ATC;");  // 4 bytes
  r.driver.ibwrt(r.ud, "READ ATC");
  EXPECT_EQ(r.driver.lastStatus().ibsta, ibsta::ERR) << "the write crosses the limit";
  EXPECT_EQ(r.driver.lastStatus().iberr, iberr::EDVR);
  EXPECT_EQ(r.driver.lastStatus().ibcnt, kSimLinkErrno);
  EXPECT_EQ(r.driver.instrument().units[0].input, "READ ") << "5 of the 8 bytes got through";
  std::int16_t spr = 9;
  // Once the link is down, other calls fail in the same way until ibfind brings it back.
  r.driver.ibrsp(r.ud, spr);
  EXPECT_EQ(r.driver.lastStatus().ibcnt, kSimLinkErrno);
  EXPECT_EQ(spr, 9);
  EXPECT_EQ(r.driver.ibfind("ZARDEV1"), r.ud);
  r.driver.ibpad(r.ud, 0);
  r.driver.ibsad(r.ud, 96);
  r.driver.ibwrt(r.ud, "READ ATC");
  EXPECT_EQ(r.driver.lastStatus().ibsta & ibsta::ERR, 0) << "the link is back and stays up";
}

TEST(SimDriver, LinkDropInTheMiddleOfTheBlock) {
  SimScenario s;
  // Bytes read count towards the limit like bytes written: 8 for the command, 3 for the header,
  // then 500 of the data, indexes 0 to 499.
  s.faults.dropAfterBytes = 8 + 3 + 500;
  s.timing.factor = 0;
  Rig r(s);
  r.driver.ibwrt(r.ud, "READ ATC");
  r.read(3);
  std::string data(1024, '#');
  r.driver.ibrd(r.ud, data);
  EXPECT_EQ(r.driver.lastStatus().ibsta, ibsta::ERR);
  EXPECT_EQ(r.driver.lastStatus().iberr, iberr::EDVR);
  EXPECT_NE(data[499], '#');
  EXPECT_EQ(data[500], '#') << "bytes past the drop never arrive";
}

}  // namespace
}  // namespace dq
