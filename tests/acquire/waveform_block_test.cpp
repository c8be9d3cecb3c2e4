// The binary waveform block: command, completion wait, header, data, trailer, byte order.
#include "acquire/waveform_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "acquire/program_fixture.h"
#include "platform/keys.h"

namespace dq {
namespace {

using testing::FakeCall;
using namespace std::string_literals;

// Sent to the instrument verbatim. The same constant forms the expected "wrt " log entry and the
// key of the write that is made to fail, so both follow any change to the command.
constexpr char kAtc[] = "MODE DIG;DIG DAT;ATC;READ ATC";

// Starts each test with a waveform of 0x0102 samples. The two bytes differ, so an old waveform
// that was byte-swapped (0x0201) shows up just as one overwritten with new data does.
struct WaveformBlockTest : testing::ProgramFixture {
  WaveformBlockTest() { state.waveform.fill(0x0102); }
  RawWaveform untouched() const {
    RawWaveform w;
    w.fill(0x0102);
    return w;
  }
};

// Values are picked by sign and by position. 0x3412 becomes 0x1234, and 0xFEFF becomes 0xFFFE,
// which is -2 as a signed 16-bit sample. The array starts at zero, so w[4] shows that unset
// samples stay zero, and w[511] shows that the swap reaches the last one.
TEST(SwapSampleBytes, ExchangesTheTwoBytesOfEverySample) {
  RawWaveform w{};
  w[0] = 0x3412;
  w[1] = static_cast<std::int16_t>(0xFEFF);
  // Swapped, this is 0x8000, the most negative sample. A result held in a wider type without
  // conversion back to 16 bits would read 32768 instead.
  w[2] = 0x0080;
  w[3] = static_cast<std::int16_t>(0xFF00);
  w[511] = 0x7F01;
  swapSampleBytes(w);
  EXPECT_EQ(w[0], 0x1234);
  EXPECT_EQ(w[1], -2);  // 0xFFFE
  EXPECT_EQ(w[2], -32768);
  EXPECT_EQ(w[3], 255);
  EXPECT_EQ(w[4], 0);
  EXPECT_EQ(w[511], 0x017F);
}

TEST_F(WaveformBlockTest, SamplesAreBuiltHighOrderByteFirst) {
  // The s suffix keeps the embedded zero bytes. As a plain C string the text would end after \x80,
  // and the resize would then fill the fourth sample with zeros instead of 0x00FF.
  std::string data = "\x12\x34\xFF\xFE\x80\x00\x00\xFF"s;
  data.resize(1024, '\0');
  // Sample 511 occupies bytes 1022 and 1023, so these two bytes catch a conversion that stops
  // short of the end of the block.
  data[1022] = '\x7F';
  data[1023] = '\x01';
  // The order of the queued answers matters: the poll that ends the wait, then the header, the
  // data and the trailer, each taken by its own read.
  driver.poll(96, 82);
  driver.answer(96, "%\x04\x01");
  driver.answer(96, data);
  driver.answer(96, "\x33\n");
  readWaveformBlock(program, kAtc);
  EXPECT_EQ(state.waveform[0], 4660);
  EXPECT_EQ(state.waveform[1], -2);
  EXPECT_EQ(state.waveform[2], -32768);
  EXPECT_EQ(state.waveform[3], 255);
  EXPECT_EQ(state.waveform[4], 0);
  EXPECT_EQ(state.waveform[511], 0x7F01);
  EXPECT_EQ(state.transferStatus, TransferStatus::pass);
}

// The mainframe answers at 96 plus the secondary address, here 96 + 3 = 99. The poll byte 0 keeps
// the wait going and 82 ends it, which accounts for two "rsp" entries and one progress dot. The
// log also fixes the order and sizes of the reads: 3 header bytes, 1024 data bytes, then up to 4
// for the trailer.
TEST_F(WaveformBlockTest, TalksToTheMainframeAtTheSettingsAddressAndLeavesItSelected) {
  state.secondaryAddress = 3;
  // Another unit is selected beforehand, so the final 99 can come only from the read itself.
  driver.selected = 98;
  driver.poll(99, 0);
  driver.poll(99, 82);
  testing::queueBlock(driver, 99, {1, 2, 3});
  printLine(screen.console, "Reading a 512 point waveform");
  readWaveformBlock(program, kAtc);
  EXPECT_EQ(driver.log, (std::vector<FakeCall>{{99, std::string("wrt ") + kAtc},
                                               {99, "rsp"},
                                               {99, "rsp"},
                                               {99, "rd 3"},
                                               {99, "rdi 1024"},
                                               {99, "rd 4"}}));
  EXPECT_EQ(driver.selected, 99);
  EXPECT_EQ(screen.rowsToCursor(),
            (std::vector<std::string>{"Reading a 512 point waveform", ".", ""}));
  EXPECT_EQ(state.waveform[2], 3);
  EXPECT_EQ(state.waveform[3], 0);
}

// The header here is three \xFF bytes instead of the usual one, and the trailer varies in content
// and length, yet the samples come out the same. The poll byte 18 ends the wait just as 82 does
// elsewhere.
TEST_F(WaveformBlockTest, HeaderAndTrailerNeverChangeTheSamples) {
  for (const std::string& tail : {std::string(""), std::string("\xFF"), std::string("abcd")}) {
    SCOPED_TRACE(tail);
    driver.poll(96, 18);
    driver.answer(96, "\xFF\xFF\xFF");
    driver.answer(96, testing::sampleBytes(std::vector<std::int16_t>(512, -7)));
    // An empty tail is replaced by a lone newline, so the trailer read finds an answer in this
    // round too.
    if (!tail.empty())
      driver.answer(96, tail);
    else
      driver.answer(96, "\n");
    readWaveformBlock(program, kAtc);
    EXPECT_EQ(state.waveform[0], -7);
    EXPECT_EQ(state.waveform[511], -7);
  }
}

TEST_F(WaveformBlockTest, AFailedCommandWriteIsReportedThePollStillRunsAndTheBlockIsNotRead) {
  driver.failingWrites.insert(kAtc);
  driver.poll(96, 82);
  // Two reports appear, the write's own and then the block's, and each waits for a key.
  screen.presenter.keysOnWait = {" ", " "};
  readWaveformBlock(program, kAtc);
  // The failed write does not skip the wait, so one poll is logged. No "rd 3" follows: the failure
  // is remembered across the successful poll and stops the block from being read.
  EXPECT_EQ(driver.log, (std::vector<FakeCall>{{96, std::string("wrt ") + kAtc}, {96, "rsp"}}));
  EXPECT_EQ(screen.row(2), "GPIB error on write, IBSTA=$8000, IBERR= 2, IBCNT= 0");
  EXPECT_EQ(screen.row(3),
            "  No listener at GPIB address 0: is the DQ2270 on and set to that address?");
  EXPECT_EQ(screen.row(4), "  (choice 9 sets the address)");
  // The report shows the words the poll left, and the cause of the failed write.
  EXPECT_EQ(screen.row(8), "GPIB error reading waveform, IBSTA=$100, IBERR= 0, IBCNT= 0");
  EXPECT_EQ(screen.row(9), screen.row(3));
  EXPECT_EQ(state.waveform, untouched());
  EXPECT_EQ(state.transferStatus, TransferStatus::fail);
}

// A failed header read is reported by the read and then again by the block, hence two keys. A
// failed data or trailer read, in the next test, gives the block's report alone and keeps the
// driver's IBERR of 6.
TEST_F(WaveformBlockTest, AFailedHeaderReadGivesTwoReportsTheSecondWithIberrZero) {
  driver.poll(96, 82);
  driver.failRead(96);
  screen.presenter.keysOnWait = {" ", " "};
  readWaveformBlock(program, kAtc);
  EXPECT_EQ(
      screen.rowsToCursor(),
      (std::vector<std::string>{"", "", "GPIB error on read, IBSTA=$C000, IBERR= 6, IBCNT= 0",
                                "  No answer from the DQ2270 within the time limit",
                                "Press <Space Bar> to continue", "",
                                "GPIB error reading waveform, IBSTA=$C000, IBERR= 0, IBCNT= 0",
                                "  No answer from the DQ2270 within the time limit",
                                "Press <Space Bar> to continue", ""}));
  EXPECT_EQ(driver.log.back(), (FakeCall{96, "rd 3"}));
  EXPECT_EQ(state.waveform, untouched());
  EXPECT_EQ(state.transferStatus, TransferStatus::fail);
  EXPECT_EQ(state.heldStatus.iberr, 0);  // the record's, not the driver's
}

TEST_F(WaveformBlockTest, AFailedDataOrTrailerReadLeavesTheWaveformAsItWas) {
  for (bool trailer : {false, true}) {
    SCOPED_TRACE(trailer);
    driver.poll(96, 82);
    driver.answer(96, "%\x04\x01");
    if (trailer) {
      // The data part arrives complete here and the trailer fails afterwards. The nines must still
      // not reach the waveform, so new samples count only once the whole block is in.
      driver.answer(96, testing::sampleBytes(std::vector<std::int16_t>(512, 9)));
      driver.failRead(96);
    } else {
      // The read fails after 100 samples, 200 bytes, which is the IBCNT in the first round's
      // report.
      driver.failRead(96, testing::sampleBytes(std::vector<std::int16_t>(100, 9)));
    }
    screen.presenter.keysOnWait = {" "};
    readWaveformBlock(program, kAtc);
    EXPECT_EQ(screen.presenter.keysOnWait.size(), 0u);  // one report
    EXPECT_EQ(state.waveform, untouched());
    EXPECT_EQ(state.transferStatus, TransferStatus::fail);
  }
  // The screen is not cleared between rounds: rows 3 and 4 hold the data failure, row 8 the
  // trailer failure, where no byte had arrived.
  EXPECT_EQ(screen.row(3), "GPIB error reading waveform, IBSTA=$C000, IBERR= 6, IBCNT= 200");
  EXPECT_EQ(screen.row(4), "  No answer from the DQ2270 within the time limit");
  EXPECT_EQ(screen.row(8), "GPIB error reading waveform, IBSTA=$C000, IBERR= 6, IBCNT= 0");
}

TEST_F(WaveformBlockTest, AShortDataPartWithoutAnErrorIsAFailedReadAndKeepsTheWaveform) {
  driver.poll(96, 82);
  driver.answer(96, "%\x04\x01");
  // 50 samples and the high-order byte of a 51st, then the message ends with END.
  driver.answer(96, testing::sampleBytes(std::vector<std::int16_t>(50, 0x1234)) + "\xAB");
  // Queued so that a trailer read would succeed if it were tried; the last log entry shows that it
  // is not.
  driver.answer(96, "\n");
  screen.presenter.keysOnWait = {" "};
  readWaveformBlock(program, kAtc);
  EXPECT_EQ(screen.presenter.keysOnWait.size(), 0u);  // one report
  // The driver signals no error, so the count alone reveals the short part: 50 samples of 2 bytes
  // plus 1 make 101 of 1024.
  EXPECT_EQ(screen.rowsToCursor(),
            (std::vector<std::string>{
                "", "", "GPIB error reading waveform, IBSTA=$2100, IBERR= 0, IBCNT= 101",
                "  The block's data ended after 101 of its 1024 bytes",
                "Press <Space Bar> to continue", ""}));
  EXPECT_EQ(state.waveform, untouched());
  EXPECT_EQ(state.transferStatus, TransferStatus::fail);
  // The trailer is not read after a short data part.
  EXPECT_EQ(driver.log.back(), (FakeCall{96, "rdi 1024"}));
}

TEST_F(WaveformBlockTest, ACancelledWaitReportsATimedOutReadAndReadsNothing) {
  // With no polls queued, this byte answers them all, and 0 never completes the wait. It can then
  // end only through the Esc key below.
  driver.idlePollByte = 0;
  screen.presenter.timedKeys.emplace_back(0.15, std::string(1, key::escape));
  // One key answers the cancellation notice, the other the block's failure report.
  screen.presenter.keysOnWait = {" ", " "};
  printLine(screen.console, "Reading a 512 point waveform");
  readWaveformBlock(program, kAtc);
  EXPECT_EQ(screen.rowsToCursor(),
            (std::vector<std::string>{
                "Reading a 512 point waveform", "..", "", "Wait for DQ2270 completion cancelled",
                "Press <Space Bar> to continue", "",
                "GPIB error reading waveform, IBSTA=$C000, IBERR= 6, IBCNT= 0",
                "  The wait for completion was ended with Esc and the DQ2270 cleared",
                "Press <Space Bar> to continue", ""}));
  // The device clear is the last bus operation, so the $C000 and IBERR 6 in the report stem from
  // the cancelled wait and not from a read.
  EXPECT_EQ(driver.log.back(), (FakeCall{96, "clr"}));
  EXPECT_EQ(state.waveform, untouched());
  EXPECT_EQ(state.transferStatus, TransferStatus::fail);
}

}  // namespace
}  // namespace dq
