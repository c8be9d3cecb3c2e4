/*
 * Tests the simulated instrument without the driver in between. Messages go in through simReceive,
 * answers come out through simTalk, and the status is seen through simStatusByte, which leaves it
 * as it is, or simSerialPoll, which clears part of it. Three units, each with its own queue of
 * answers and log of messages, belong to one SimInstrument. Acquisitions and defect removal finish
 * by the manual clock, so tests either advance it before they read a record or set the timing
 * factor to 0.
 */
#include "sim/sim_instrument.h"

#include <gtest/gtest.h>

#include <numeric>

#include "sim/waveform_block.h"

namespace dq {
namespace {

// Unit numbers. They index the units, their messages and the silent-unit faults, and are also the
// offset from secondary address 96.
constexpr int kMain = 0;
constexpr int kVert = 1;
constexpr int kTime = 2;

struct Bench {
  explicit Bench(SimScenario scenario = {}) : in(makeSimInstrument(scenario, clock)) {}

  // The final true marks the end of the message, so the unit runs the text at once. Tests of
  // partial messages call simReceive themselves.
  void send(int unit, std::string_view text) { simReceive(in, unit, text, true); }

  // Reads one whole answer (or nothing), in pieces of `piece` bytes.
  std::string read(int unit, std::size_t piece = 4096) {
    std::string out;
    std::vector<char> buffer(piece);
    for (;;) {
      const SimTalk talk = simTalk(in, unit, buffer);
      out.append(buffer.data(), talk.count);
      // Stops at the end of one answer and leaves later ones queued. The test for 0 bytes is
      // needed when nothing is queued, since no end would ever come.
      if (talk.end || talk.count == 0) return out;
    }
  }

  // Returns the oldest queued answer, so it matches the query only if earlier answers have been
  // read.
  std::string ask(int unit, std::string_view query) {
    send(unit, query);
    return read(unit);
  }

  // Must stay above the instrument, which is built from it.
  ManualSimClock clock;
  SimInstrument in;
};

// Turns a complete block into its 512 samples. It does not check the length, so a short block must
// not be passed in. Bytes are joined high first and then taken as signed 16-bit: 0xFF, 0xFE gives
// 0xFFFE, which is -2.
std::vector<int> samplesOf(const std::string& block) {
  std::vector<int> out;
  for (std::size_t i = kBlockHeaderBytes; i + 1 < kBlockHeaderBytes + kBlockDataBytes; i += 2) {
    const auto hi = static_cast<unsigned char>(block[i]);
    const auto lo = static_cast<unsigned char>(block[i + 1]);
    out.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(hi << 8 | lo)));
  }
  return out;
}

TEST(SimInstrument, AnswersQueriesOfEachUnit) {
  Bench b;
  struct Case {
    int unit;
    const char* query;
    const char* answer;
  };
  // The two scale queries are answered by all three units, while "SET?" gives a unit its own
  // settings. Lower case, blanks around the query and a line feed make no difference.
  const Case cases[] = {
      {kMain, "VS1?", "VS1 5.0E-2"},
      {kVert, "VS1?", "VS1 5.0E-2"},
      {kTime, "VS1?", "VS1 5.0E-2"},
      {kMain, "HS1?", "HS1 2.0E-4"},
      {kVert, "hs1?", "HS1 2.0E-4"},
      {kTime, " HS1? \n", "HS1 2.0E-4"},
      {kMain, "SET?", "MODE DIG;DIG DAT;OPC ON;XYZ ATC"},
      {kVert, "SET?", "VS1 5.0E-2;CPL DC;VO1 0.0E+0"},
      {kTime, "SET?", "HS1 2.0E-4;MOD NORM;TRS AUTO"},
      {kVert, "CPL?", "CPL DC"},
      {kTime, "MOD?", "MOD NORM"},
      {kMain, "MAI?", "MAI DIG;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(b.ask(c.unit, c.query), c.answer);
  }
  for (int unit : {kMain, kVert, kTime}) EXPECT_EQ(simStatusByte(b.in, unit), 0);
}

TEST(SimInstrument, FormatsNumbersAsTheUnitsDo) {
  // One digit before the point, at least one behind it, and an exponent with a sign but no leading
  // zeros. Further digits are kept, as in 1.25E-3.
  EXPECT_EQ(formatSimNumber(5.0e-2), "5.0E-2");
  EXPECT_EQ(formatSimNumber(2.0e-4), "2.0E-4");
  EXPECT_EQ(formatSimNumber(0.0), "0.0E+0");
  EXPECT_EQ(formatSimNumber(1.25e-3), "1.25E-3");
  EXPECT_EQ(formatSimNumber(-0.5), "-5.0E-1");
  EXPECT_EQ(formatSimNumber(10.0), "1.0E+1");
  EXPECT_EQ(formatSimNumber(2.0e-10), "2.0E-10");
}

TEST(SimInstrument, SettingsAnswerRestoresTheSettings) {
  Bench b;
  // Elements of a braced list are evaluated from left to right, so each query is answered before
  // the next is sent. The order also makes saved[unit] the text for that unit.
  const std::string saved[3] = {b.ask(kMain, "SET?"), b.ask(kVert, "SET?"), b.ask(kTime, "SET?")};
  b.send(kMain, "opc off;XYZ SA;DIG SA,4");
  b.send(kVert, "VS1 2.0E-1;CPL GND;VO1 -1.5E-1");
  b.send(kTime, "HS1 1.0E-3;MOD PPA;TRS EXT");
  // The answer says "DIG SA" without the 4, so a settings text does not carry the number of
  // records to average.
  EXPECT_EQ(b.ask(kMain, "SET?"), "MODE DIG;DIG SA;OPC OFF;XYZ SA");
  EXPECT_EQ(b.ask(kVert, "SET?"), "VS1 2.0E-1;CPL GND;VO1 -1.5E-1");
  EXPECT_EQ(b.ask(kTime, "SET?"), "HS1 1.0E-3;MOD PPA;TRS EXT");
  for (int unit : {kMain, kVert, kTime}) {
    b.send(unit, saved[unit]);
    EXPECT_EQ(b.ask(unit, "SET?"), saved[unit]);
    EXPECT_EQ(simStatusByte(b.in, unit), 0) << "restoring set ESB on unit " << unit;
  }
  // A settings text holds no comma and no double quote.
  for (const std::string& s : saved) EXPECT_EQ(s.find_first_of(",\""), std::string::npos);
}

TEST(SimInstrument, MainAnswerFollowedByMoreCommandsStaysWellFormed) {
  Bench b;
  std::string main = b.ask(kMain, "MAI?");
  // "MAI DIG;" has 8 characters and is padded with 12 blanks, as it would stand in a fixed-width
  // buffer. Its semicolon separates it from what follows, and the blanks merely lead in to "MODE
  // DIG".
  main.resize(20, ' ');
  b.send(kMain, main + "MODE DIG;DIG DAT;ATC;XYZ ATC");
  EXPECT_EQ(simStatusByte(b.in, kMain), 0);
}

TEST(SimInstrument, BadCommandsSetEsbUntilThePoll) {
  struct Case {
    int unit;
    const char* command;
  };
  // Covers unknown commands, bad or missing values, and commands sent to the wrong unit. The
  // mainframe answers "VS1?" but refuses to set VS1, and a count of 3 is refused while 4, 16 and
  // 64 work elsewhere.
  const Case cases[] = {
      {kMain, "FOO"},      {kMain, "DIG SA,3"}, {kMain, "OPC MAYBE"}, {kMain, "VS1 1.0"},
      {kVert, "VS1 abc"},  {kVert, "VS1 -1"},   {kVert, "CPL XX"},    {kVert, "MOD?"},
      {kTime, "MOD FAST"}, {kTime, "HS1"},      {kTime, "CPL?"},      {kMain, "READ XYZ"},
      {kMain, "SET? now"}, {kVert, "VS1 1,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // A fresh instrument for each case, so that no status bit or setting is left over from the one
    // before.
    Bench b;
    const std::string before = b.ask(c.unit, "SET?");
    b.send(c.unit, c.command);
    // Looking at the status byte does not clear it, so the poll that follows still sees the bit;
    // the second poll finds 0.
    EXPECT_EQ(simStatusByte(b.in, c.unit), simstatus::eventSummary);
    EXPECT_EQ(simSerialPoll(b.in, c.unit), simstatus::eventSummary);
    EXPECT_EQ(simSerialPoll(b.in, c.unit), 0);
    EXPECT_EQ(b.ask(c.unit, "SET?"), before);
  }
}

TEST(SimInstrument, GoodCommandsAroundABadOneStillRun) {
  Bench b;
  // The command in the middle fails alone: those before and after it take effect, and the error
  // bit is still set.
  b.send(kVert, "CPL AC;BOGUS 1;VS1 1.0E-1");
  EXPECT_EQ(b.ask(kVert, "SET?"), "VS1 1.0E-1;CPL AC;VO1 0.0E+0");
  EXPECT_EQ(simSerialPoll(b.in, kVert), simstatus::eventSummary);
}

TEST(SimInstrument, AcquisitionStatusBytesAndPollClearingRequestService) {
  for (const bool opc : {true, false}) {
    SCOPED_TRACE(opc ? "OPC ON" : "OPC OFF");
    Bench b;
    b.send(kMain, opc ? "opc on;XYZ ATC" : "OPC OFF");
    EXPECT_EQ(simSerialPoll(b.in, kMain), 0);
    b.send(kMain, "MODE DIG;DIG DAT;ATC;READ ATC");
    EXPECT_EQ(simSerialPoll(b.in, kMain), 0);
    // Together with the 0.02 below this brackets the default record time of 0.3 s: not complete at
    // 0.29, complete at 0.31.
    b.clock.advance(0.29);
    EXPECT_EQ(simSerialPoll(b.in, kMain), 0);
    b.clock.advance(0.02);
    // 82 is 64 for request service, 16 for the block waiting to be read and 2 for operation
    // complete. With OPC off the 64 is missing, leaving 18. A poll clears just the 64; the 16 goes
    // when the block has been read.
    EXPECT_EQ(simSerialPoll(b.in, kMain), opc ? 82 : 18);
    EXPECT_EQ(simSerialPoll(b.in, kMain), 18);
    EXPECT_EQ(b.read(kMain).size(), kBlockBytes);
    EXPECT_EQ(simSerialPoll(b.in, kMain), simstatus::operationComplete);
  }
}

TEST(SimInstrument, AveragedAcquisitionTakesTwentyFiveMillisecondsPerRecord) {
  Bench b;
  b.send(kMain, "MODE DIG;DIG SA,16;READ SA");
  // 16 records at 0.025 s take 0.4 s. The checks fall 1 ms before and 1 ms after that.
  b.clock.advance(16 * 0.025 - 0.001);
  EXPECT_EQ(simStatusByte(b.in, kMain), 0);
  b.clock.advance(0.002);
  EXPECT_EQ(simStatusByte(b.in, kMain), 82);
}

TEST(SimInstrument, DefectRemovalStatusBytes) {
  for (const bool opc : {true, false}) {
    Bench b;
    if (!opc) b.send(kMain, "OPC OFF");
    b.send(kMain, "DIG DEF,1024;DEF ON");
    b.clock.advance(1.49);
    EXPECT_EQ(simSerialPoll(b.in, kMain), 0);
    b.clock.advance(0.02);
    // Defect removal leaves nothing to read, so the 16 seen after an acquisition is absent: 64 + 2
    // = 66, or 2 with OPC off.
    EXPECT_EQ(simSerialPoll(b.in, kMain), opc ? 66 : 2);
    EXPECT_EQ(simSerialPoll(b.in, kMain), 2);
    b.send(kMain, "XYZ ATC;DIG DAT;ATC");
    EXPECT_EQ(b.ask(kMain, "SET?"),
              std::string("MODE DIG;DIG DAT;OPC ") + (opc ? "ON" : "OFF") + ";XYZ ATC");
  }
}

TEST(SimInstrument, TimingFactorScalesAndZeroIsInstant) {
  SimScenario half;
  half.timing.factor = 0.5;
  Bench b(half);
  b.send(kMain, "DEF ON");
  // Half of the default 1.5 s is 0.75 s, so 0.76 is just past completion.
  b.clock.advance(0.76);
  EXPECT_EQ(simStatusByte(b.in, kMain), 66);

  SimScenario instant;
  instant.timing.factor = 0;
  Bench c(instant);
  c.send(kMain, "READ ATC");
  EXPECT_EQ(simSerialPoll(c.in, kMain), 82);
}

TEST(SimInstrument, BlockLayoutAndChecksum) {
  Bench b;
  b.send(kMain, "MODE DIG;DIG DAT;ATC;READ ATC");
  b.clock.advance(1);
  const std::string block = b.read(kMain);
  ASSERT_EQ(block.size(), 1029u);
  EXPECT_EQ(block[0], '%');
  EXPECT_EQ(static_cast<unsigned char>(block[1]), 0x04);
  EXPECT_EQ(static_cast<unsigned char>(block[2]), 0x01);
  unsigned sum = 0;
  // Starts behind the "%" and stops after the checksum at index 1027, leaving out the final line
  // feed. The cast matters because char may be signed.
  for (std::size_t i = 1; i < 3 + 1024 + 1; ++i) sum += static_cast<unsigned char>(block[i]);
  EXPECT_EQ(sum % 256, 0u) << "count, data and checksum bytes must sum to 0 mod 256";
  EXPECT_EQ(block.back(), '\n');
}

TEST(SimInstrument, EncodesSamplesHighByteFirst) {
  std::vector<std::int16_t> samples(512, 0);
  samples[0] = 0x1234;
  samples[1] = -2;
  samples[2] = -32768;
  samples[3] = 255;
  const std::string block = encodeWaveformBlock(samples);
  // The length is given because the bytes contain zeros, at which the literal would otherwise end.
  // The four samples show sign and order: -2 is FF FE, -32768 is 80 00 and 255 is 00 FF.
  EXPECT_EQ(block.substr(3, 8), std::string("\x12\x34\xFF\xFE\x80\x00\x00\xFF", 8));
  // 0x04 + 0x01 + 0x12 + 0x34 + 0xFF + 0xFE + 0x80 + 0xFF = 0x3C7; 0x100 - 0xC7 = 0x39.
  EXPECT_EQ(static_cast<unsigned char>(block[1027]), 0x39);
}

TEST(SimInstrument, BlockReadsInPiecesEndOnlyAtTheLastByte) {
  // The sizes include single bytes, the bare header, all but the line feed (1028), the exact block
  // and a buffer larger than the block.
  for (std::size_t piece : {1u, 3u, 7u, 1024u, 1028u, 1029u, 5000u}) {
    SCOPED_TRACE(piece);
    SimScenario s;
    s.timing.factor = 0;
    Bench b(s);
    b.send(kMain, "READ ATC");
    std::vector<char> buffer(piece);
    std::size_t total = 0;
    for (;;) {
      const SimTalk talk = simTalk(b.in, kMain, buffer);
      // Without this assertion an answer that stopped giving bytes would keep the loop running for
      // ever.
      ASSERT_GT(talk.count, 0u);
      total += talk.count;
      EXPECT_EQ(talk.end, total == 1029u);
      if (talk.end) break;
    }
    EXPECT_EQ(simTalk(b.in, kMain, buffer).count, 0u);
  }
}

TEST(SimInstrument, AtcRecordsUseRawCountsAndAveragesSumRecords) {
  SimScenario s;
  s.timing.factor = 0;
  s.signal.shape = SignalShape::square;
  s.signal.amplitude = 10.0;  // far beyond the screen: clipped both ways
  Bench b(s);
  b.send(kMain, "READ ATC");
  const auto atc = samplesOf(b.read(kMain));
  // An ATC record spans 0 to 1023, twice the resolution of the averaged ones below.
  EXPECT_EQ(*std::max_element(atc.begin(), atc.end()), 1023);
  EXPECT_EQ(*std::min_element(atc.begin(), atc.end()), 0);
  for (int n : {1, 4, 64}) {
    b.send(kMain, "DIG SA," + std::to_string(n) + ";READ SA");
    const auto sa = samplesOf(b.read(kMain));
    // Averaging adds the records up and does not divide: with n = 64 a clipped top gives 511 * 64
    // = 32704, which still fits a signed 16-bit sample.
    EXPECT_EQ(*std::max_element(sa.begin(), sa.end()), 511 * n);
    EXPECT_EQ(*std::min_element(sa.begin(), sa.end()), 0);
  }
}

TEST(SimInstrument, SineIsPlacedByScaleAndOffset) {
  SimScenario s;
  s.timing.factor = 0;
  s.signal.frequency = 0;  // a constant: offset only
  s.signal.offset = 0.05;  // one division
  Bench b(s);
  b.send(kMain, "READ ATC");
  const auto atc = samplesOf(b.read(kMain));
  // Level 256 is the centre of the screen and a division is 64 counts. 0.05 V at 0.05 V/div is one
  // division up, and ATC doubles the result: 640.
  EXPECT_EQ(atc[0], 2 * (256 + 64));
  b.send(kVert, "VO1 -1.0E-1;VS1 1.0E-1");  // (0.05 - 0.1) V at 0.1 V/div: -32 counts
  b.send(kMain, "READ ATC");
  // The new scale and offset apply to records taken after them, so a second "READ ATC" is needed.
  // The expected value is 448.
  EXPECT_EQ(samplesOf(b.read(kMain))[100], 2 * (256 - 32));
}

TEST(SimInstrument, GroundLevelIsTheOffsetWithAboutOneCountOfNoise) {
  SimScenario s;
  s.timing.factor = 0;
  s.vertical.offsetVolts = 0.05;
  // A 1 V signal at 0.05 V/div would reach 20 divisions and clip, so the narrow band checked below
  // shows that GND coupling cuts the signal off while the offset still shifts the level.
  s.signal.amplitude = 1.0;
  Bench b(s);
  b.send(kVert, "CPL GND");
  b.send(kMain, "READ ATC");
  const auto atc = samplesOf(b.read(kMain));
  const double mean = std::accumulate(atc.begin(), atc.end(), 0.0) / atc.size();
  EXPECT_NEAR(mean, 2 * (256 + 64), 0.5);
  for (int v : atc) EXPECT_LE(std::abs(v - 640), 6);
  // The two extremes must differ, because a perfectly flat record would satisfy the checks above.
  EXPECT_NE(*std::max_element(atc.begin(), atc.end()), *std::min_element(atc.begin(), atc.end()));
}

TEST(SimInstrument, SameSeedSameRecords) {
  SimScenario s;
  s.timing.factor = 0;
  s.signal.shape = SignalShape::noise;
  Bench a(s), b(s);
  a.send(kMain, "READ ATC");
  b.send(kMain, "READ ATC");
  const std::string first = a.read(kMain);
  // Both instruments start from the same seed and share no state, so their first records agree
  // byte for byte.
  EXPECT_EQ(first, b.read(kMain));
  a.send(kMain, "READ ATC");
  EXPECT_NE(first, a.read(kMain)) << "each record has noise of its own";
}

TEST(SimInstrument, DeviceClearEmptiesQueuesCancelsAndKeepsSettings) {
  Bench b;
  // Sets up something of every kind for the clear to remove: an unread answer here, an error bit,
  // a running acquisition and a partial message. The changed VS1 is what has to survive.
  b.send(kVert, "VS1 2.0E-1;VS1?");
  b.send(kTime, "FOO");
  b.send(kMain, "READ ATC");
  simReceive(b.in, kMain, "HS1", false);  // a partial message
  simDeviceClear(b.in);
  // Well past the 0.3 s of the acquisition, so it would have shown by now had it not been
  // cancelled.
  b.clock.advance(5);
  for (int unit : {kMain, kVert, kTime}) {
    EXPECT_EQ(simStatusByte(b.in, unit), 0);
    EXPECT_FALSE(simOutputReadyAt(b.in, unit));
  }
  b.send(kMain, "?");  // would have completed "HS1?" had the partial message stayed
  EXPECT_FALSE(simOutputReadyAt(b.in, kMain));
  EXPECT_EQ(b.ask(kVert, "VS1?"), "VS1 2.0E-1");
}

TEST(SimInstrument, LineFeedTerminatorStaysPartOfTheAnswer) {
  SimScenario s;
  s.answerTerminator = AnswerTerminator::lf;
  Bench b(s);
  EXPECT_EQ(b.ask(kVert, "SET?"), "VS1 5.0E-2;CPL DC;VO1 0.0E+0\n");
  // An answer with its line feed can be sent back as it is. Line feed and end mark fall on the
  // same byte and must not produce an error.
  b.send(kVert, "VS1 5.0E-2;CPL DC;VO1 0.0E+0\n");
  EXPECT_EQ(simStatusByte(b.in, kVert), 0);
}

TEST(SimInstrument, MessageEndsAtEoiOrLineFeed) {
  Bench b;
  simReceive(b.in, kVert, "CPL ", false);
  simReceive(b.in, kVert, "AC", false);
  // Nothing is logged or run until the message is complete; the pieces are then joined into one
  // entry.
  EXPECT_EQ(b.in.units[kVert].received.size(), 0u);
  simReceive(b.in, kVert, ";VS1?", true);
  ASSERT_EQ(b.in.units[kVert].received.size(), 1u);
  EXPECT_EQ(b.in.units[kVert].received[0], "CPL AC;VS1?");
  // There is no end mark here, so the line feed alone completes "CPL?" and "MOD?" stays behind as
  // a partial message. The log keeps the line feed as received.
  simReceive(b.in, kVert, "CPL?\nMOD?", false);
  EXPECT_EQ(b.in.units[kVert].received.back(), "CPL?\n");
  EXPECT_EQ(b.read(kVert), "VS1 5.0E-2");
  EXPECT_EQ(b.read(kVert), "CPL AC");
}

// A client that floods the instrument and never reads: what a unit keeps stays bounded.
// The answers that find the queue full are lost, with ESB set; the last messages are kept.
TEST(SimInstrument, UnreadAnswersAndTheMessageLogAreBounded) {
  Bench b;
  std::string many;
  for (int k = 0; k < 1000; ++k) many += "CPL?;";
  many += "VS1?";
  // Each round sends 1001 queries and reads none of the answers, so the queue fills up and the
  // rest are dropped.
  for (int k = 0; k < 100; ++k) b.send(kVert, many);
  b.send(kVert, "CPL AC");
  EXPECT_EQ(b.in.units[kVert].output.size(), kSimMaxAnswers);
  EXPECT_EQ(b.in.units[kVert].received.size(), kSimMessageLog);
  EXPECT_EQ(b.in.units[kVert].received.back(), "CPL AC");
  EXPECT_EQ(simSerialPoll(b.in, kVert) & simstatus::eventSummary, simstatus::eventSummary);
  // The oldest answers are the ones kept. They say DC although the coupling is AC by now, because
  // an answer is formed when its query runs, not when it is read.
  for (std::size_t k = 0; k < kSimMaxAnswers; ++k) EXPECT_EQ(b.read(kVert), "CPL DC");
  EXPECT_EQ(b.ask(kVert, "CPL?"), "CPL AC");  // room again once they are read
}

TEST(SimInstrument, EachQueryIsAnAnswerOfItsOwn) {
  Bench b;
  b.send(kVert, "VS1?;CPL?");
  EXPECT_EQ(b.read(kVert), "VS1 5.0E-2");
  EXPECT_EQ(b.read(kVert), "CPL DC");
  EXPECT_EQ(b.read(kVert), "");
}

TEST(SimInstrument, NoUnitAtOtherAddresses) {
  SimScenario s;
  s.primaryAddress = 7;
  Bench b(s);
  // The unit is the secondary address less 96, so 96 to 98 give 0 to 2, and the primary address
  // must match as well.
  EXPECT_EQ(simUnitAt(b.in, 7, 96), 0);
  EXPECT_EQ(simUnitAt(b.in, 7, 98), 2);
  EXPECT_FALSE(simUnitAt(b.in, 7, 99));
  EXPECT_FALSE(simUnitAt(b.in, 7, 0));
  EXPECT_FALSE(simUnitAt(b.in, 0, 96));
  s.faults.deviceAbsent = true;
  Bench absent(s);
  EXPECT_FALSE(simUnitAt(absent.in, 7, 96));
}

TEST(SimInstrument, SilentUnitStopsAnsweringAfterItsQueries) {
  SimScenario s;
  // Two queries are answered and the third is not. The 0 below silences the vertical unit from its
  // first query, and the mainframe, with no entry, goes on answering.
  s.faults.silentAfterQueries[kTime] = 2;
  s.faults.silentAfterQueries[kVert] = 0;
  Bench b(s);
  EXPECT_EQ(b.ask(kTime, "HS1?"), "HS1 2.0E-4");
  EXPECT_EQ(b.ask(kTime, "MOD?"), "MOD NORM");
  EXPECT_EQ(b.ask(kTime, "HS1?"), "");
  EXPECT_EQ(b.ask(kVert, "VS1?"), "");
  b.send(kVert, "CPL GND");
  EXPECT_EQ(b.in.vertical.coupling, "GND") << "a silent unit still listens";
  EXPECT_EQ(b.ask(kMain, "VS1?"), "VS1 5.0E-2");
}

TEST(SimInstrument, CompletionThatNeverComes) {
  SimScenario s;
  s.faults.acquisitionNeverCompletes = true;
  Bench b(s);
  b.send(kMain, "READ ATC");
  // An hour of simulated time, so that a completion that is merely late would be seen.
  b.clock.advance(3600);
  EXPECT_EQ(simSerialPoll(b.in, kMain), 0);
  EXPECT_FALSE(simOutputReadyAt(b.in, kMain));
  b.send(kMain, "DEF ON");
  b.clock.advance(2);
  EXPECT_EQ(simSerialPoll(b.in, kMain), 66) << "only acquisitions hang";
}

TEST(SimInstrument, ShortBlockEndsAfterItsDataBytes) {
  SimScenario s;
  s.timing.factor = 0;
  s.faults.shortBlockDataBytes = 100;
  Bench b(s);
  b.send(kMain, "READ ATC");
  std::vector<char> buffer(1024);
  // Takes the header alone, so that the next call starts at the data and its count can be compared
  // with the 100 bytes set above.
  SimTalk header = simTalk(b.in, kMain, std::span<char>(buffer).first(3));
  EXPECT_EQ(header.count, 3u);
  EXPECT_FALSE(header.end);
  const SimTalk data = simTalk(b.in, kMain, buffer);
  EXPECT_EQ(data.count, 100u);
  // The end comes with the last of the 100 data bytes; no checksum or line feed follows.
  EXPECT_TRUE(data.end);
}

TEST(SimInstrument, LogsEveryMessagePerUnit) {
  Bench b;
  b.send(kMain, "opc on;XYZ ATC");
  b.send(kVert, "CPL?");
  b.send(kMain, "BAD");
  // Messages are logged as sent, in order and whether or not they are valid. The one for the
  // vertical unit in between does not appear here.
  EXPECT_EQ(b.in.units[kMain].received, (std::vector<std::string>{"opc on;XYZ ATC", "BAD"}));
  EXPECT_EQ(b.in.units[kVert].received, (std::vector<std::string>{"CPL?"}));
  EXPECT_TRUE(b.in.units[kTime].received.empty());
}

}  // namespace
}  // namespace dq
