// The Prologix backend end to end against the simulated DQ2270 behind its Prologix-style
// adapter server (the one dq2270-sim serves), on loopback TCP and on a pseudo-terminal:
// start-up calls, serial polls, a text query and the waveform block in reads of 3, 1024, 4.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <string>
#include <thread>

#include "gpib/prologix_driver.h"
#include "sim/prologix_server.h"

namespace dq {
namespace {

// The adapter server on a thread of its own, for the length of a test.
class SimAdapter {
 public:
  // Listening starts here and not in the thread, so the target is known, and a driver can connect
  // to it, as soon as the constructor returns. If it fails, the target stays empty and no thread
  // is started.
  SimAdapter(const SimScenario& scenario, PrologixVariant variant) : server_(scenario, variant) {
    std::string error;
    const bool ok = variant == PrologixVariant::ethernet ? server_.listenTcp("127.0.0.1", 0, error)
                                                         : server_.openPty(error);
    EXPECT_TRUE(ok) << error;
    if (!ok) return;
    // The server was asked for port 0, which lets the system choose a free one, so the real number
    // has to be read back.
    target_ = variant == PrologixVariant::ethernet
                  ? "127.0.0.1:" + std::to_string(server_.boundPort())
                  : server_.ptyPath();
    thread_ = std::thread([this] {
      std::string runError;
      EXPECT_TRUE(server_.run(runError)) << runError;
    });
  }
  // The stop request has to come before the join, which otherwise waits for a run() that goes on
  // serving. The thread is not joinable when the constructor gave up early.
  ~SimAdapter() {
    server_.requestStop();
    if (thread_.joinable()) thread_.join();
  }
  const std::string& target() const { return target_; }

 private:
  PrologixServer server_;
  std::string target_;
  std::thread thread_;
};

constexpr int kUd = 1;

// Uses EXPECT and hands back a null driver on failure, because ASSERT can only leave a function
// that returns void. Callers therefore check the pointer before they use it. The unit is left
// selected at secondary address 96.
std::unique_ptr<GpibDriver> startUp(const std::string& target,
                                    const PrologixOptions& options = {}) {
  std::string error;
  auto driver = makePrologixDriver(target, error, options);
  EXPECT_TRUE(driver) << error;
  if (!driver) return driver;
  EXPECT_EQ(driver->ibfind("ZARDEV1"), kUd);
  driver->ibpad(kUd, 0);
  driver->ibsad(kUd, 96);
  driver->ibclr(kUd);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL);
  driver->ibwrt(kUd, "opc on;XYZ ATC");
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL);
  return driver;
}

// Polls the selected unit every 0.1 s until one of the completion bytes comes (at most 5 s).
std::int16_t pollUntilComplete(GpibDriver& driver) {
  std::int16_t value = -1;
  for (int tries = 0; tries < 50; ++tries) {
    driver.ibrsp(kUd, value);
    // The error bit is checked as well as the value, because a failed poll leaves the value as it
    // was. A poll of 18 also ends the wait, so a caller that expects 82 fails at once and not
    // after 5 s.
    if ((driver.lastStatus().ibsta & ibsta::ERR) == 0 && (value == 82 || value == 18)) return value;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // After 50 tries the last value goes back, and the caller's comparison with 82 reports the
  // timeout.
  return value;
}

void queryAndReadTheBlock(GpibDriver& driver) {
  // Starts at -1 so that the 0 expected below can only come from the poll.
  std::int16_t value = -1;
  driver.ibrsp(kUd, value);
  EXPECT_EQ(driver.lastStatus().ibsta, ibsta::CMPL);
  EXPECT_EQ(value, 0);

  // The text query goes through secondary address 97, the waveform command and its block through
  // 96, so the address is switched here and back again afterwards.
  driver.ibsad(kUd, 97);
  driver.ibwrt(kUd, "VS1?");
  std::string answer(40, ' ');
  driver.ibrd(kUd, answer);
  EXPECT_EQ(driver.lastStatus().ibsta, ibsta::CMPL | ibsta::END);
  // The answer has 10 characters, so the other 30 of the 40 keep their blanks: a read stores only
  // what arrived. END shows that the message is finished.
  EXPECT_EQ(answer, "VS1 5.0E-2" + std::string(30, ' '));

  driver.ibsad(kUd, 96);
  driver.ibwrt(kUd, "MODE DIG;DIG DAT;ATC;READ ATC");
  EXPECT_EQ(pollUntilComplete(driver), 82);

  std::string header(3, ' ');
  driver.ibrd(kUd, header);
  EXPECT_EQ(driver.lastStatus().ibsta, ibsta::CMPL);
  // The two bytes after the percent sign are a count, high byte first: 4 * 256 + 1 = 1025, the
  // 1024 data bytes and one checksum byte. END is not set yet, as the rest of the message is still
  // to be read.
  EXPECT_EQ(header, "%\x04\x01");
  std::string data(1024, ' ');
  driver.ibrd(kUd, data);
  EXPECT_EQ(driver.lastStatus().ibsta, ibsta::CMPL);
  EXPECT_EQ(driver.lastStatus().ibcnt, 1024);
  // Asks for 4 bytes where only the checksum and an LF remain, so the read ends through END with a
  // count of 2 and the last two blanks stay.
  std::string trailer(4, ' ');
  driver.ibrd(kUd, trailer);
  EXPECT_EQ(driver.lastStatus().ibsta, ibsta::CMPL | ibsta::END);
  EXPECT_EQ(driver.lastStatus().ibcnt, 2);
  EXPECT_EQ(trailer[1], '\n');
  EXPECT_EQ(trailer.substr(2), "  ");
  // The checksum makes the count bytes, the data and itself sum to 0 modulo 256.
  const auto sum = [](const std::string& bytes, int from) {
    // Starting at 1 leaves the percent sign out of the header's sum. The cast counts each byte as
    // 0 to 255 also where char is signed.
    return std::accumulate(bytes.begin() + from, bytes.end(), 0,
                           [](int s, char c) { return s + static_cast<unsigned char>(c); });
  };
  EXPECT_EQ((sum(header, 1) + sum(data, 0) + static_cast<unsigned char>(trailer[0])) % 256, 0);

  // The request for service went with the first poll, the message available with the read.
  driver.ibrsp(kUd, value);
  // The first poll gave 82 = 64 + 16 + 2. Without the request for service (64) and the message
  // available (16), 2 is left.
  EXPECT_EQ(value, 2);
}

TEST(PrologixAgainstSim, StartUpQueryAndBlockOverTcp) {
  SimAdapter adapter(SimScenario{}, PrologixVariant::ethernet);
  auto driver = startUp(adapter.target());
  ASSERT_TRUE(driver);
  queryAndReadTheBlock(*driver);
}

// The usb variant makes SimAdapter open a pseudo-terminal, so the same calls and answers are
// checked over the serial path.
TEST(PrologixAgainstSim, StartUpQueryAndBlockOverASerialDevice) {
  SimAdapter adapter(SimScenario{}, PrologixVariant::usb);
  auto driver = startUp(adapter.target());
  ASSERT_TRUE(driver);
  queryAndReadTheBlock(*driver);
}

// Makes the start-up calls itself, since startUp() expects the clear and the write to succeed. The
// write fails with ENOL for want of a listener, the poll by timeout with EABO, and the -1 shows
// that a failed poll stores nothing.
TEST(PrologixAgainstSim, SwitchedOffInstrumentGivesNoListenerAndPollTimeouts) {
  SimScenario scenario;
  scenario.faults.deviceAbsent = true;
  SimAdapter adapter(scenario, PrologixVariant::ethernet);
  std::string error;
  auto driver = makePrologixDriver(adapter.target(), error);
  ASSERT_TRUE(driver) << error;
  EXPECT_EQ(driver->ibfind("ZARDEV1"), kUd);
  driver->ibpad(kUd, 0);
  driver->ibsad(kUd, 96);
  driver->ibclr(kUd);
  driver->ibwrt(kUd, "opc on;XYZ ATC");
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::ERR);
  EXPECT_EQ(driver->lastStatus().iberr, iberr::ENOL);
  std::int16_t value = -1;
  driver->ibrsp(kUd, value);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::ERR | ibsta::TIMO);
  EXPECT_EQ(driver->lastStatus().iberr, iberr::EABO);
  EXPECT_EQ(value, -1);
}

TEST(PrologixAgainstSim, ABlockCutShortEndsEarlyWithEnd) {
  SimScenario scenario;
  scenario.faults.shortBlockDataBytes = 100;
  SimAdapter adapter(scenario, PrologixVariant::ethernet);
  auto driver = startUp(adapter.target());
  ASSERT_TRUE(driver);
  driver->ibwrt(kUd, "MODE DIG;DIG DAT;ATC;READ ATC");
  EXPECT_EQ(pollUntilComplete(*driver), 82);
  std::string header(3, ' ');
  driver->ibrd(kUd, header);
  std::string data(1024, ' ');
  driver->ibrd(kUd, data);
  // The mask keeps just the two bits that matter: the read must end with END and without an error,
  // whatever else is set. The count only has to be below the 1024 asked for.
  EXPECT_EQ(driver->lastStatus().ibsta & (ibsta::ERR | ibsta::END), ibsta::END);
  EXPECT_LT(driver->lastStatus().ibcnt, 1024);
}

TEST(PrologixAgainstSim, ALinkDroppedMidBlockFailsAndTheNextCallReconnects) {
  SimScenario scenario;
  scenario.faults.dropAfterBytes = 600;
  SimAdapter adapter(scenario, PrologixVariant::ethernet);
  auto driver = startUp(adapter.target());
  ASSERT_TRUE(driver);
  driver->ibwrt(kUd, "MODE DIG;DIG DAT;ATC;READ ATC");
  EXPECT_EQ(pollUntilComplete(*driver), 82);
  // 1029 = 3 + 1024 + 2 takes the header, data, checksum and LF in one read, so the break after
  // 600 bytes falls inside it.
  std::string block(1029, ' ');
  driver->ibrd(kUd, block);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::ERR);
  EXPECT_EQ(driver->lastStatus().iberr, iberr::EDVR);
  EXPECT_NE(driver->lastStatus().ibcnt, 0);  // the system error of the broken connection

  std::int16_t value = -1;
  // Neither the driver nor the unit is set up again: the poll itself has to bring the connection
  // back.
  driver->ibrsp(kUd, value);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL);
}

}  // namespace
}  // namespace dq
