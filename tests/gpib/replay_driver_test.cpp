// The replay backend: a recorded run answers the same calls as the instrument did, the
// serial polls follow the program's own waits, and a call the run does not have stops
// the replay with the line that names it.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <regex>

#include "gpib/backends.h"
#include "gpib/replay_driver.h"
#include "gpib/trace_reader.h"
#include "platform/signals/cancellation.h"
#include "sim/sim_clock.h"
#include "sim/sim_driver.h"
#include "temp_dir.h"

namespace dq {
namespace {

using testing::readFile;
using testing::TempDir;

// Every line gets the same time, as these tests look at the calls and their order, not at when
// they were made.
std::string line(std::string_view call) {
  return "2026-12-30 07:37:42.920 " + std::string(call) + "\n";
}
// Adds the status words of a call that completed without error, so poll(82) becomes "ibrsp(ud=1)
// -> spr=82 ibsta=0x0100 iberr=0 ibcnt=0 (0.0 ms)" behind the time.
std::string ok(std::string_view call) {
  return line(std::string(call) + " ibsta=0x0100 iberr=0 ibcnt=0 (0.0 ms)");
}
std::string poll(int statusByte) {
  return ok("ibrsp(ud=1) -> spr=" + std::to_string(statusByte));
}

// The driver is given a pointer to stop, so stop is declared first: members go in reverse order
// and the driver is gone before it.
struct Replay {
  Cancellation stop;
  std::unique_ptr<GpibDriver> driver;
};

// The Replay lives on the heap so that the address handed to watchStop() stays valid when the
// pointer is returned. The name t.trace is what the expected messages start with.
std::unique_ptr<Replay> replayOf(const std::string& text) {
  TraceRead read = readTrace(text);
  EXPECT_EQ(read.errorLine, 0) << read.reason;
  auto replay = std::make_unique<Replay>();
  replay->driver = makeReplayDriver("t.trace", std::move(read.runs.at(0)));
  replay->driver->watchStop(&replay->stop);
  return replay;
}

// What standard error gets when the replay goes.
std::string endOf(Replay& replay) {
  ::testing::internal::CaptureStderr();
  // The capture has to be on before this, because destroying the driver is what writes the
  // message.
  replay.driver.reset();
  return ::testing::internal::GetCapturedStderr();
}

// The calls of an ATC acquisition as the program makes them: start-up, the scale factors,
// the command, the completion polls, the block.
struct Results {
  // Holds four entries: the two query answers, the block's header and its trailer. The status list
  // also has four, but with the sample read in place of the header.
  std::vector<std::string> reads;
  // 512 samples of two bytes take the 1024 bytes of the block.
  std::array<std::int16_t, 512> samples{};
  std::vector<std::int16_t> polls;
  std::vector<StatusWords> status;
};
Results acquire(GpibDriver& driver) {
  Results r;
  const int ud = driver.ibfind("ZARDEV1");
  driver.ibpad(ud, 0);
  driver.ibsad(ud, 96);
  driver.ibclr(ud);
  driver.ibwrt(ud, "opc on;XYZ ATC");
  for (const char* query : {"VS1?", "HS1?"}) {
    driver.ibwrt(ud, query);
    // Filled with zeros, so the part that an answer leaves unused compares equal between the live
    // run and the replay.
    std::string answer(30, '\0');
    driver.ibrd(ud, std::span<char>(answer.data(), answer.size()));
    r.reads.push_back(answer);
    r.status.push_back(driver.lastStatus());
  }
  driver.ibwrt(ud, "MODE DIG;DIG DAT;ATC;READ ATC");
  std::int16_t statusByte = 0;
  do {
    driver.ibrsp(ud, statusByte);
    // Each answer is kept, so the two runs must agree on the number of polls as well as their
    // values. The limit of 20 ends the loop if 82 does not come.
    r.polls.push_back(statusByte);
  } while (statusByte != 82 && r.polls.size() < 20);
  std::string header(3, '\0');
  driver.ibrd(ud, std::span<char>(header.data(), header.size()));
  r.reads.push_back(header);
  driver.ibrdi(ud, r.samples, 1024);
  r.status.push_back(driver.lastStatus());
  std::string trailer(4, '\0');
  driver.ibrd(ud, std::span<char>(trailer.data(), trailer.size()));
  r.reads.push_back(trailer);
  r.status.push_back(driver.lastStatus());
  return r;
}

// The trace lines without their times and durations, run lines left out.
std::vector<std::string> callsOf(const std::string& text) {
  std::vector<std::string> calls;
  // Group 1 is what stands between the two time fields and the duration, so the call, its answer
  // and its status words are still compared. A line that does not fit the pattern is kept whole.
  const std::regex time(R"(^\S+ \S+ (.*) \([0-9.]+ ms\)$)");
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string l = text.substr(start, end - start);
    start = end + 1;
    if (l.starts_with("#")) continue;
    calls.push_back(std::regex_replace(l, time, "$1"));
  }
  return calls;
}

// Makes the same calls twice, first on the simulator and then on the replay of its trace, and
// traces the second run too. The results and both traces must agree.
TEST(ReplayDriver, AnswersAsTheRecordedInstrumentAndTracesTheSameRun) {
  TempDir dir;
  const std::string recorded = (dir.path / "recorded.trace").string();
  const std::string replayed = (dir.path / "replayed.trace").string();
  ManualSimClock clock;
  SimScenario scenario;
  scenario.timing.factor = 0;
  std::string error;
  auto sim =
      makeTracingDriver(makeSimDriver(scenario, clock), recorded, error, TraceRunStart{"1", {}});
  const Results live = acquire(*sim);
  // The tracing driver is destroyed before its file is read, so that the trace is finished by
  // then.
  sim.reset();

  std::unique_ptr<Replay> replay = replayOf(readFile(recorded));
  // Only the driver moves into the tracing wrapper. The stop object it points to stays in replay,
  // which must therefore outlive traced.
  auto traced =
      makeTracingDriver(std::move(replay->driver), replayed, error, TraceRunStart{"1", {}});
  const Results again = acquire(*traced);
  ::testing::internal::CaptureStderr();
  traced.reset();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // every call used, no divergence

  EXPECT_EQ(replay->stop.reason(), 0);
  EXPECT_EQ(again.reads, live.reads);
  EXPECT_EQ(again.samples, live.samples);
  EXPECT_EQ(again.polls, live.polls);
  // The loop below indexes both lists by the length of one, so a difference in size has to end the
  // test here.
  ASSERT_EQ(again.status.size(), live.status.size());
  for (std::size_t k = 0; k < live.status.size(); ++k) {
    EXPECT_EQ(again.status[k].ibsta, live.status[k].ibsta);
    EXPECT_EQ(again.status[k].ibcnt, live.status[k].ibcnt);
  }
  EXPECT_EQ(callsOf(readFile(replayed)), callsOf(readFile(recorded)));
}

TEST(ReplayDriver, ACallTheRunDoesNotHaveStopsTheReplayOnce) {
  const std::string text =
      ok("ibsad(ud=1, 96)") + ok("ibwrt(ud=1, \"HS1?\")") + "# a note at the end\n";
  const struct {
    std::function<void(GpibDriver&)> calls;
    std::string said;
  } cases[] = {
      {[](GpibDriver& d) { d.ibsad(1, 96), d.ibwrt(1, "VS1?"); },
       "t.trace:2: expected ibwrt(ud=1, \"HS1?\"), got ibwrt(ud=1, \"VS1?\")\n"},
      {[](GpibDriver& d) { d.ibsad(1, 97); },
       "t.trace:1: expected ibsad(ud=1, 96), got ibsad(ud=1, 97)\n"},
      {[](GpibDriver& d) {
         std::int16_t s = 0;
         d.ibrsp(1, s);
       },
       "t.trace:1: expected ibsad(ud=1, 96), got ibrsp(ud=1)\n"},
      {[](GpibDriver& d) { d.ibsad(1, 96), d.ibwrt(1, "HS1?"), d.ibclr(1); },
       "t.trace:3: the recorded run ends here; got ibclr(ud=1)\n"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Replay> replay = replayOf(text);
    c.calls(*replay->driver);
    // The stop reason is set as soon as the wrong call is made, while the message is looked for
    // only when the driver goes.
    EXPECT_EQ(replay->stop.reason(), kReplayLeftTheRun) << c.said;
    // Every call after the divergence fails and reads nothing.
    std::string buffer = "keep";
    replay->driver->ibrd(1, std::span<char>(buffer.data(), buffer.size()));
    EXPECT_NE(replay->driver->lastStatus().ibsta & ibsta::ERR, 0);
    EXPECT_EQ(buffer, "keep");
    // The failed read adds no second message, and recorded calls that were not reached are not
    // reported either: the second case leaves the write unused but tells only of the first
    // divergence.
    EXPECT_EQ(endOf(*replay), c.said);
  }
}

TEST(ReplayDriver, PollsFollowTheProgramsOwnWait) {
  // Two waits are recorded, with the answers 0, 0, 82 and then 0, 0, each between a write and a
  // clear. The program below polls once in the first and five times in the second.
  const std::string text = ok("ibwrt(ud=1, \"READ ATC\")") + poll(0) + poll(0) + poll(82) +
                           ok("ibclr(ud=1)") + ok("ibwrt(ud=1, \"READ ATC\")") + poll(0) + poll(0) +
                           ok("ibclr(ud=1)");
  std::unique_ptr<Replay> replay = replayOf(text);
  GpibDriver& d = *replay->driver;
  std::int16_t s = -1;
  d.ibwrt(1, "READ ATC");
  d.ibrsp(1, s);
  EXPECT_EQ(s, 0);
  d.ibclr(1);  // a wait that ended sooner: the polls 0 and 82 are passed over
  d.ibwrt(1, "READ ATC");
  for (int k = 0; k < 5; ++k) {  // a wait that lasts longer: the last answer again
    // Set back to -1 each time, so that the 0 must come from this poll. The first two use up the
    // recorded answers and the other three repeat the last one.
    s = -1;
    d.ibrsp(1, s);
    EXPECT_EQ(s, 0) << k;
  }
  d.ibclr(1);
  EXPECT_EQ(replay->stop.reason(), 0);
  // The two polls passed over in the first wait do not count as calls left unused.
  EXPECT_EQ(endOf(*replay), "");
}

TEST(ReplayDriver, AFailedPollStoresNothingAndKeepsItsCause) {
  // The recorded status 0xC000 is the error and timeout bits together. The line also carries
  // spr=7, so the 5 that stays in s shows that the value of a failed poll is not handed on.
  const std::string text =
      line("ibrsp(ud=1) -> spr=7 ibsta=0xC000 iberr=6 ibcnt=0 (3000.1 ms) cause=\"No answer\"");
  std::unique_ptr<Replay> replay = replayOf(text);
  std::int16_t s = 5;
  replay->driver->ibrsp(1, s);
  EXPECT_EQ(s, 5);
  EXPECT_EQ(replay->driver->lastStatus().iberr, 6);
  EXPECT_EQ(replay->driver->lastCause(), "No answer");
}

TEST(ReplayDriver, SaysTheRecordedCallsLeftUnused) {
  std::unique_ptr<Replay> replay =
      replayOf(ok("ibclr(ud=1)") + ok("ibwrt(ud=1, \"VS1?\")") + poll(0));
  replay->driver->ibclr(1);
  EXPECT_EQ(endOf(*replay),
            "t.trace:2: 2 recorded calls left unused, from ibwrt(ud=1, \"VS1?\")\n");
}

}  // namespace
}  // namespace dq
