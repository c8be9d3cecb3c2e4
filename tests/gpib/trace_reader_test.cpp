// Reading a trace back: what the --trace wrapper wrote comes back byte for byte, runs and
// notes are told apart, and every line that is not of the format is named with its reason.
#include <gtest/gtest.h>

#include <array>

#include "gpib/backends.h"
#include "gpib/trace_reader.h"
#include "sim/sim_clock.h"
#include "sim/sim_driver.h"
#include "temp_dir.h"

namespace dq {
namespace {

using testing::readFile;
using testing::TempDir;

// Puts a fixed, well-formed time stamp of 24 characters, closing blank included, before the call
// and ends the line, so that a test line can go wrong only in the call text it was given.
std::string line(std::string_view call) {
  return "2026-12-30 07:37:42.920 " + std::string(call) + "\n";
}

// An ATC acquisition through the wrapper on the simulator, then a write to no device:
// every recorded call reads back as it was made and as it came out.
TEST(TraceReader, GivesBackWhatTheWrapperWrote) {
  TempDir dir;
  const std::string path = (dir.path / "t.trace").string();
  ManualSimClock clock;
  SimScenario scenario;
  scenario.timing.factor = 0;
  std::string error;
  // The third argument holds a blank and a control byte, so the run line has to quote and escape
  // it to stay one readable line.
  auto driver = makeTracingDriver(makeSimDriver(scenario, clock), path, error,
                                  TraceRunStart{"9.9", {"--gpib", "sim", "a b\x01"}});
  ASSERT_NE(driver, nullptr) << error;
  const int ud = driver->ibfind("ZARDEV1");
  driver->ibsad(ud, 96);
  driver->ibwrt(ud, "MODE DIG;DIG DAT;ATC;READ ATC");
  std::int16_t spr = -1;
  driver->ibrsp(ud, spr);
  // The block's first 3 bytes are read on their own, so that the ibrdi after it starts at the
  // first sample.
  std::string header(3, ' ');
  driver->ibrd(ud, std::span<char>(header.data(), header.size()));
  // ibrdi counts bytes, not elements: 512 samples of 2 bytes make the 1024 asked for.
  std::array<std::int16_t, 512> samples{};
  driver->ibrdi(ud, samples, 1024);
  // The first wrapper is gone before a second one opens the same path. The second adds its run
  // after the first, which is why two runs are read back below.
  driver.reset();
  auto none = makeTracingDriver(makeNoneDriver(), path, error, TraceRunStart{"9.9", {}});
  none->ibwrt(1, "X\"\\\r\n");
  none.reset();

  const std::string text = readFile(path);
  const TraceRead read = readTrace(text);
  ASSERT_EQ(read.errorLine, 0) << read.reason;
  ASSERT_EQ(read.runs.size(), 2u);
  EXPECT_NE(text.find("# dq2270 9.9 trace of a run started "), std::string::npos);
  EXPECT_NE(text.find(": --gpib sim \"a b\\x01\"\n"), std::string::npos) << text;
  const TraceRun& atc = read.runs[0];
  EXPECT_EQ(atc.firstLine, 1);
  ASSERT_EQ(atc.calls.size(), 6u);
  // ibfind takes no descriptor, so the call itself holds 0 there; the descriptor it returned is
  // kept beside the call, in ud.
  EXPECT_EQ(atc.calls[0].call, (TraceCall{TraceCallName::ibfind, 0, 0, "ZARDEV1"}));
  EXPECT_EQ(atc.calls[0].ud, ud);
  EXPECT_EQ(atc.calls[1].call, (TraceCall{TraceCallName::ibsad, ud, 96, {}}));
  EXPECT_EQ(atc.calls[2].call.data, "MODE DIG;DIG DAT;ATC;READ ATC");
  EXPECT_EQ(atc.calls[3].statusByte, spr);
  // The whole buffer is compared, so this holds only if the read filled all 3 bytes.
  EXPECT_EQ(atc.calls[4].bytes, header);
  EXPECT_EQ(atc.calls[5].call, (TraceCall{TraceCallName::ibrdi, ud, 1024, {}}));
  ASSERT_EQ(atc.calls[5].bytes.size(), 1024u);
  for (std::size_t k = 0; k < 512; ++k) {
    // Samples are recorded low byte first. The unsigned type keeps the shift below from carrying
    // the sign: -2 is 0xFFFE and gives FE, then FF, where -2 >> 8 on the signed value would give
    // -1.
    const auto element = static_cast<std::uint16_t>(samples[k]);
    ASSERT_EQ(static_cast<unsigned char>(atc.calls[5].bytes[2 * k]), element & 0xFF) << k;
    ASSERT_EQ(static_cast<unsigned char>(atc.calls[5].bytes[2 * k + 1]), element >> 8) << k;
  }
  EXPECT_EQ(atc.calls[5].line, 7);
  EXPECT_EQ(atc.lastLine, 7);
  const RecordedCall& failed = read.runs[1].calls.at(0);
  EXPECT_EQ(failed.call.data, "X\"\\\r\n");
  EXPECT_EQ(failed.status.ibsta, ibsta::ERR);
  // Not a length, as the data has 5 bytes: a failed system call leaves its errno in ibcnt, and 6
  // is ENXIO on Linux.
  EXPECT_EQ(failed.status.ibcnt, 6);
  EXPECT_EQ(failed.cause, "no GPIB driver answering");
}

TEST(TraceReader, TellsRunsAndNotesApart) {
  const std::string text = line("ibclr(ud=1) ibsta=0x0100 iberr=0 ibcnt=0 (0.0 ms)") +
                           "# reconnected to 10.0.0.5:1234\n"
                           "\n"
                           "# dq2270 0.1.0 trace of a run started 2026-12-30 07:37:42 +0000:\n"
                           "# a note\n" +
                           line("ibpad(ud=1, -3) ibsta=0x0100 iberr=0 ibcnt=0 (12.5 ms)") +
                           "# dq2270 0.1.0 trace of a run started 2026-12-30 07:38:00 +0000: x\n";
  const TraceRead read = readTrace(text);
  ASSERT_EQ(read.errorLine, 0) << read.reason;
  ASSERT_EQ(read.runs.size(), 3u);
  EXPECT_EQ(read.runs[0].firstLine, 1);  // calls before any run line: a run of their own
  EXPECT_EQ(read.runs[0].lastLine, 2);
  EXPECT_EQ(read.runs[1].firstLine, 4);
  ASSERT_EQ(read.runs[1].calls.size(), 1u);
  EXPECT_EQ(read.runs[1].calls[0].call.number, -3);
  EXPECT_EQ(read.runs[1].calls[0].line, 6);
  // A run line with nothing after it still makes a run, with no calls and ending on its own line.
  EXPECT_TRUE(read.runs[2].calls.empty());
  EXPECT_EQ(read.runs[2].lastLine, 7);
}

TEST(TraceReader, NamesTheLineThatIsNotOfTheFormat) {
  const std::string good = line("ibclr(ud=1) ibsta=0x0100 iberr=0 ibcnt=0 (0.0 ms)");
  const struct {
    std::string text;
    int line;
    // Compared whole, so rewording a message in the reader means changing it here too. For reads,
    // the number after "give" is the smaller of the size asked for and ibcnt: 30 and 10 give 10, 2
    // and 3 give 2.
    std::string reason;
  } cases[] = {
      {good + "garbage\n", 2, "expected the date and time of a call"},
      {line("ibfoo(ud=1) ibsta=0x0100 iberr=0 ibcnt=0 (0.0 ms)"), 1,
       "an unknown driver call \"ibfoo\""},
      {line("ibclr(1) ibsta=0x0100 iberr=0 ibcnt=0 (0.0 ms)"), 1, "expected ud=N"},
      {line("ibwrt(ud=1, \"VS1?) ibsta=0x0100 iberr=0 ibcnt=4 (0.0 ms)"), 1,
       "a text without its closing double quote"},
      {line("ibwrt(ud=1, \"V\\q\") ibsta=0x0100 iberr=0 ibcnt=4 (0.0 ms)"), 1,
       "an unknown escape \\q in a text"},
      {line("ibwrt(ud=1, <56 5>) ibsta=0x0100 iberr=0 ibcnt=4 (0.0 ms)"), 1,
       "bytes in <...> that are not two hexadecimal digits each"},
      {line("ibrd(ud=1, 30) ibsta=0x0100 iberr=0 ibcnt=0 (0.0 ms)"), 1,
       "expected -> and the data read"},
      {line("ibrd(ud=1, 30) -> \"VS1\" ibsta=0x2100 iberr=0 ibcnt=10 (0.0 ms)"), 1,
       "the read shows 3 bytes but its status words give 10"},
      {line("ibrd(ud=1, 2) -> \"VS1\" ibsta=0x2100 iberr=0 ibcnt=3 (0.0 ms)"), 1,
       "the read shows 3 bytes but its status words give 2"},
      {line("ibrsp(ud=1) -> spr=99999 ibsta=0x0100 iberr=0 ibcnt=0 (0.0 ms)"), 1,
       "the status byte out of range"},
      {line("ibrd(ud=1, 99999999999999999999) -> \"\" ibsta=0x0100 iberr=0 ibcnt=0 (0.0 ms)"), 1,
       "the size of the read out of range"},
      {line("ibclr(ud=-) ibsta=0x0100 iberr=0 ibcnt=0 (0.0 ms)"), 1, "expected the descriptor"},
      {line("ibclr(ud=+1) ibsta=0x0100 iberr=0 ibcnt=0 (0.0 ms)"), 1, "expected the descriptor"},
      {line("ibclr(ud=1) ibsta=0x0100 iberr=0 ibcnt=-x (0.0 ms)"), 1, "expected ibcnt"},
      {line("ibclr(ud=1) ibsta=0x01 iberr=0 ibcnt=0 (0.0 ms)"), 1,
       "expected ibsta=0xHHHH, four hexadecimal digits"},
      {line("ibclr(ud=1) ibsta=0x0100 iberr=0 ibcnt=0"), 1, "expected (D ms), the call's duration"},
      {line("ibclr(ud=1) ibsta=0x8000 iberr=0 ibcnt=0 (0.0 ms) cause=\"x\" more"), 1,
       "expected the end of the line after the cause"},
      {line("ibclr(ud=1) ibsta=0x0100 iberr=0 ibcnt=0 (0.0 ms) extra"), 1,
       "expected the end of the line or cause=\"...\""},
      {good + line("ibclr(ud=1) ibsta=0x0100 iberr=0 \xC3\xA9 (0.0 ms)"), 2,
       "a byte that is not printable ASCII"},
      // A trace cut short in the middle of its last line.
      {good + good.substr(0, 40), 2, "expected ibsta=0xHHHH"},
  };
  for (const auto& c : cases) {
    // The checks in this loop do not stop the test, so one wrong case leaves the others still
    // tried; the text printed tells which one failed.
    const TraceRead read = readTrace(c.text);
    EXPECT_EQ(read.errorLine, c.line) << c.text;
    EXPECT_EQ(read.reason, c.reason) << c.text;
  }
}

}  // namespace
}  // namespace dq
