// The --trace wrapper's lines: each call with its arguments, its data and its status words.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "gpib/backends.h"
#include "sim/sim_clock.h"
#include "sim/sim_driver.h"
#include "support/temp_dir.h"

namespace dq {
namespace {

std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(TracingDriver, LogsEachCallWithArgumentsStatusWordsAndTime) {
  const testing::TempDir dir;
  const std::string path = (dir.path / "trace-test.log").string();
  ManualSimClock clock;
  std::string error;
  auto driver = makeTracingDriver(makeSimDriver(SimScenario{}, clock), path, error);
  ASSERT_NE(driver, nullptr) << error;

  const int ud = driver->ibfind("ZARDEV1");
  driver->ibpad(ud, 0);
  driver->ibsad(ud, 97);
  driver->ibwrt(ud, "VS1?");
  std::string buffer(30, ' ');
  driver->ibrd(ud, std::span<char>(buffer.data(), buffer.size()));
  std::int16_t spr = -1;
  driver->ibrsp(ud, spr);
  driver->ibsad(ud, 99);  // nobody listens there
  driver->ibwrt(ud, "X\r\n");
  driver.reset();

  const auto lines = linesOf(path);
  ASSERT_EQ(lines.size(), 8u);
  const std::regex stamp(
      R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} .* ibsta=0x[0-9A-F]{4} iberr=-?\d+ ibcnt=-?\d+ \(\d+\.\d ms\)$)");
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, stamp)) << line;
  EXPECT_NE(lines[0].find("ibfind(\"ZARDEV1\") -> ud="), std::string::npos) << lines[0];
  EXPECT_NE(lines[2].find("ibsad(ud=" + std::to_string(ud) + ", 97)"), std::string::npos);
  EXPECT_NE(lines[3].find("ibwrt(ud=" + std::to_string(ud) + ", \"VS1?\")"), std::string::npos);
  EXPECT_NE(lines[4].find("ibrd(ud=" + std::to_string(ud) + ", 30) -> \"VS1 5.0E-2\""),
            std::string::npos)
      << lines[4];
  EXPECT_NE(lines[5].find("ibrsp(ud=" + std::to_string(ud) + ") -> spr="), std::string::npos);
  // A write that finds no listener: ERR with ENOL, the text escaped.
  EXPECT_NE(lines[7].find("ibwrt(ud=" + std::to_string(ud) + ", \"X\\r\\n\") ibsta=0x8"),
            std::string::npos)
      << lines[7];
  EXPECT_NE(lines[7].find("iberr=2"), std::string::npos) << lines[7];
}

// "<" two hexadecimal digits per byte, separated by blanks, ">".
std::string hexOf(std::string_view bytes) {
  std::string text = "<";
  char pair[4];
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(bytes[k]));
    if (k > 0) text += ' ';
    text += pair;
  }
  return text + ">";
}

// The part of a trace line between the time and the status words.
std::string callOf(const std::string& line) {
  const std::size_t begin = line.find(' ', line.find(' ') + 1) + 1;
  return line.substr(begin, line.find(" ibsta=") - begin);
}

TEST(TracingDriver, ShowsEveryByteOfTheBlockInHexadecimalOnOneLine) {
  const testing::TempDir dir;
  const std::string path = (dir.path / "trace-binary.log").string();
  ManualSimClock clock;
  SimScenario scenario;
  scenario.timing.factor = 0;
  std::string error;
  auto driver = makeTracingDriver(makeSimDriver(scenario, clock), path, error);
  const int ud = driver->ibfind("ZARDEV1");
  driver->ibsad(ud, 96);
  driver->ibwrt(ud, "READ ATC");
  std::string header(3, ' ');
  driver->ibrd(ud, std::span<char>(header.data(), header.size()));
  std::array<std::int16_t, 512> samples{};
  driver->ibrdi(ud, samples, 1024);
  std::string trailer(4, ' ');
  driver->ibrd(ud, std::span<char>(trailer.data(), trailer.size()));
  driver.reset();

  // The same block, read whole from the same simulated instrument without a trace.
  ManualSimClock otherClock;
  auto plain = makeSimDriver(scenario, otherClock);
  const int plainUd = plain->ibfind("ZARDEV1");
  plain->ibsad(plainUd, 96);
  plain->ibwrt(plainUd, "READ ATC");
  std::string block(1029, ' ');
  plain->ibrd(plainUd, std::span<char>(block.data(), block.size()));
  ASSERT_EQ(plain->lastStatus().ibcnt, 1029);

  const auto lines = linesOf(path);
  ASSERT_EQ(lines.size(), 6u);
  const std::string u = std::to_string(ud);
  EXPECT_EQ(callOf(lines[3]), "ibrd(ud=" + u + ", 3) -> " + hexOf(block.substr(0, 3)));
  EXPECT_EQ(callOf(lines[4]), "ibrdi(ud=" + u + ", 1024) -> " + hexOf(block.substr(3, 1024)));
  EXPECT_EQ(callOf(lines[5]), "ibrd(ud=" + u + ", 4) -> " + hexOf(block.substr(1027, 2)));
}

TEST(TracingDriver, WritesAndReadsShowTheirDataAsQuotedTextOrHexadecimal) {
  const testing::TempDir dir;
  const std::string path = (dir.path / "trace-data.log").string();
  ManualSimClock clock;
  std::string error;
  auto driver = makeTracingDriver(makeSimDriver(SimScenario{}, clock), path, error);
  const int ud = driver->ibfind("ZARDEV1");
  driver->ibsad(ud, 96);
  driver->ibwrt(ud, "SET?");
  std::string answer(200, ' ');
  driver->ibrd(ud, std::span<char>(answer.data(), answer.size()));
  const std::string whole = answer.substr(0, static_cast<std::size_t>(driver->lastStatus().ibcnt));
  driver->ibwrt(ud, "A\"B\\\t\r\n");
  driver->ibwrt(ud, std::string("VS1 \x82\x00", 6));
  driver.reset();
  auto none = makeTracingDriver(makeNoneDriver(), path, error);
  std::string buffer(5, 'x');
  none->ibrd(3, std::span<char>(buffer.data(), buffer.size()));
  none.reset();

  const auto lines = linesOf(path);
  ASSERT_EQ(lines.size(), 7u);
  const std::string u = std::to_string(ud);
  // A text answer whole, however long.
  ASSERT_GT(whole.size(), 30u);
  EXPECT_EQ(callOf(lines[3]), "ibrd(ud=" + u + ", 200) -> \"" + whole + "\"");
  EXPECT_EQ(callOf(lines[4]), "ibwrt(ud=" + u + ", \"A\\\"B\\\\\\t\\r\\n\")");
  // A byte beyond ASCII or a control character makes the whole data hexadecimal.
  EXPECT_EQ(callOf(lines[5]), "ibwrt(ud=" + u + ", <56 53 31 20 82 00>)");
  // A system error puts an error number in ibcnt, not a count: no bytes are shown.
  EXPECT_EQ(callOf(lines[6]), "ibrd(ud=3, 5) -> \"\"");
}

// The refusal says the system's cause (a missing folder here; a read-only file system or a
// folder without write permission the same way).
TEST(TracingDriver, RefusesATraceFileThatCannotBeOpenedWithTheCause) {
  std::string error;
  auto driver = makeTracingDriver(makeNoneDriver(), "/nonexistent-dir/trace.log", error);
  EXPECT_EQ(driver, nullptr);
  EXPECT_EQ(error, "cannot open trace file /nonexistent-dir/trace.log: No such file or directory");
}

// A FIFO that no process reads would hold up the start in open(): refused at once.
TEST(TracingDriver, RefusesAFifoThatNoProcessReads) {
  const testing::TempDir dir;
  const std::string path = (dir.path / "trace-unread.fifo").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::string error;
  auto driver = makeTracingDriver(makeNoneDriver(), path, error);
  EXPECT_EQ(driver, nullptr);
  EXPECT_EQ(error, "cannot open trace file " + path + ": it is a FIFO that no process reads");
}

// The reader of the trace goes away: the program goes on without its trace and says so
// once, when the driver goes at the end. Run in a child whose SIGPIPE has its default
// action, as in a program without a screen.
TEST(TracingDriver, ATraceWhoseReaderWentAwayIsClosedAndSaidOnceAtTheEnd) {
  const testing::TempDir dir;
  const std::string path = (dir.path / "trace-gone.fifo").string();
  const std::string said = (dir.path / "trace-gone.stderr").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    std::string error;
    auto driver = makeTracingDriver(makeNoneDriver(), path, error);
    if (!driver) ::_exit(10);
    const int ud = driver->ibfind("ZARDEV1");
    ::close(reader);  // the reader exits
    for (int i = 0; i < 5; ++i) driver->ibclr(ud);
    const int err = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, STDERR_FILENO);
    driver.reset();
    ::_exit(driver == nullptr ? 0 : 11);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by " << strsignal(WTERMSIG(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto lines = linesOf(said);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "dq2270: the trace " + path + " could not be written (Broken pipe); it ends there");
}

}  // namespace
}  // namespace dq
