#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "gpib/backends.h"
#include "sim/sim_clock.h"
#include "sim/sim_driver.h"

namespace dq {
namespace {

std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(TracingDriver, LogsEachCallWithArgumentsStatusWordsAndTime) {
  const std::string path = ::testing::TempDir() + "/dq2270-trace-test.log";
  std::remove(path.c_str());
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

TEST(TracingDriver, ShowsBinaryDataByItsLength) {
  const std::string path = ::testing::TempDir() + "/dq2270-trace-binary.log";
  std::remove(path.c_str());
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
  driver.reset();
  const auto lines = linesOf(path);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[3].find("ibrd(ud=" + std::to_string(ud) + ", 3) -> <3 bytes>"), std::string::npos)
      << lines[3];
}

TEST(TracingDriver, RefusesATraceFileThatCannotBeOpened) {
  std::string error;
  auto driver = makeTracingDriver(makeNoneDriver(), "/nonexistent-dir/trace.log", error);
  EXPECT_EQ(driver, nullptr);
  EXPECT_EQ(error, "cannot open trace file /nonexistent-dir/trace.log");
}

// A FIFO that no process reads would hold up the start in open(): refused at once.
TEST(TracingDriver, RefusesAFifoThatNoProcessReads) {
  const std::string path = ::testing::TempDir() + "/dq2270-trace-unread.fifo";
  std::remove(path.c_str());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::string error;
  auto driver = makeTracingDriver(makeNoneDriver(), path, error);
  EXPECT_EQ(driver, nullptr);
  EXPECT_EQ(error, "cannot open trace file " + path + ": it is a FIFO that no process reads");
  std::remove(path.c_str());
}

// The reader of the trace goes away: the program goes on without its trace and says so
// once, when the driver goes at the end. Run in a child whose SIGPIPE has its default
// action, as in a program without a screen.
TEST(TracingDriver, ATraceWhoseReaderWentAwayIsClosedAndSaidOnceAtTheEnd) {
  const std::string path = ::testing::TempDir() + "/dq2270-trace-gone.fifo";
  const std::string said = ::testing::TempDir() + "/dq2270-trace-gone.stderr";
  std::remove(path.c_str());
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
  std::remove(path.c_str());
  std::remove(said.c_str());
}

}  // namespace
}  // namespace dq
