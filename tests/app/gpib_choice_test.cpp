#include "app/gpib_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/command_line.h"
#include "app/commands.h"
#include "support/temp_dir.h"

namespace dq {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Every value the command line accepts names one backend, and the rest is what
// follows its prefix; the values it refuses name none.
TEST(GpibChoice, FindsTheBackendOfEachValue) {
  struct Case {
    const char* value;
    const char* backend;  // null: refused
    const char* rest;
  };
  const Case cases[] = {
      {"sim", "sim", ""},
      {"sim:a.scn", "sim:", "a.scn"},
      {"sim:", nullptr, ""},
      {"none", "none", ""},
      {"prologix:host:1234", "prologix:", "host:1234"},
      {"prologix:/dev/ttyUSB0", "prologix:", "/dev/ttyUSB0"},
      {"prologix:", nullptr, ""},
      {"linux-gpib", "linux-gpib", ""},
      {"linux-gpib:x", nullptr, ""},
      {"replay:t.trace", "replay:", "t.trace"},
      {"replay:t.trace#2", "replay:", "t.trace#2"},
      {"replay:", nullptr, ""},
      {"simx", nullptr, ""},
      {"gpib0", nullptr, ""},
      {"", nullptr, ""},
  };
  for (const Case& c : cases) {
    std::string_view rest;
    const GpibBackend* backend = findGpibBackend(c.value, rest);
    if (c.backend == nullptr) {
      EXPECT_EQ(backend, nullptr) << c.value;
      EXPECT_FALSE(parseCommandLine({"--gpib", c.value}).options) << c.value;
      continue;
    }
    ASSERT_NE(backend, nullptr) << c.value;
    EXPECT_EQ(backend->name, c.backend) << c.value;
    EXPECT_EQ(rest, c.rest) << c.value;
    EXPECT_TRUE(parseCommandLine({"--gpib", c.value}).options) << c.value;
  }
}

// A replay's "#N" is a run number only when all after the last '#' is digits: from 1 up,
// within an int, and with a file before it; any other tail is part of the file's name.
TEST(GpibChoice, ChecksTheRunNumberOfAReplay) {
  const struct {
    const char* rest;
    const char* why;
  } cases[] = {
      {"t.trace", ""},
      {"t.trace#1", ""},
      {"t.trace#007", ""},
      {"t.trace#2147483647", ""},
      {"t.trace#", ""},
      {"t.trace#x1", ""},
      {"t.trace#-1", ""},
      {"t.trace#+1", ""},
      {"t.trace# 1", ""},
      {"a#1b", ""},
      {"a#0#2", ""},
      {"t.trace#0", "the run number after # counts from 1"},
      {"t.trace#2147483648", "the run number after # counts from 1"},
      {"t.trace#99999999999999999999", "the run number after # counts from 1"},
      {"a#2#0", "the run number after # counts from 1"},
      {"#0", "the run number after # counts from 1"},
      {"#2", "expected a trace file before #"},
  };
  std::string_view ignored;
  const GpibBackend* replay = findGpibBackend("replay:t", ignored);
  ASSERT_NE(replay, nullptr);
  ASSERT_NE(replay->check, nullptr);
  for (const auto& c : cases) EXPECT_EQ(replay->check(c.rest), c.why) << c.rest;
}

// The usage names every backend's forms, from the same table (lines break between forms).
TEST(GpibChoice, WaveformFilesNameTheBackendOfEachValue) {
  const std::pair<const char*, const char*> cases[] = {
      {"sim", "sim"},
      {"sim:bench.scn", "sim bench.scn"},
      {"none", "none"},
      {"linux-gpib", "linux-gpib"},
      {"prologix:10.0.0.5", "prologix 10.0.0.5:1234"},
      {"prologix:lab-adapter:7000", "prologix lab-adapter:7000"},
      {"prologix:[::1]:99", "prologix [::1]:99"},
      {"prologix:/dev/ttyUSB0,baud=9600", "prologix /dev/ttyUSB0"},
      {"sim:two\nlines", "sim two?lines"},
  };
  for (const auto& [value, line] : cases) EXPECT_EQ(backendLine(value), line) << value;
}

TEST(GpibChoice, UsageListsEveryBackend) {
  const std::string usage = usageText();
  for (const GpibBackend& backend : gpibBackends()) {
    for (const std::string& form : splitWords(backend.usage)) {
      EXPECT_NE(usage.find(" " + form), std::string::npos) << form;
    }
  }
}

CommandLine withGpib(const std::string& value) {
  CommandLine options;
  options.gpib = value;
  options.gpibGiven = true;
  return options;
}

TEST(GpibChoice, OpensTheBackendsThatNeedNothingOutside) {
  for (const char* value : {"none", "sim"}) {
    const GpibChoiceResult result = openGpibDriver(withGpib(value));
    ASSERT_TRUE(result.driver) << value << ": " << result.errorText;
  }
  // The none backend answers as no driver does; the simulator finds its device.
  EXPECT_EQ(openGpibDriver(withGpib("none")).driver->ibfind("ZARDEV1"), -1);
  EXPECT_GE(openGpibDriver(withGpib("sim")).driver->ibfind("ZARDEV1"), 0);
}

// A bad scenario file is the operator's mistake on the command line (exit 2,
// with its line and reason); a serial adapter that is not there is refused
// before the screen (exit 1).
TEST(GpibChoice, RefusesWhatCannotBeOpenedWithOneLine) {
  TempDir dir;
  writeFile(dir.path / "bad.scn", "no such setting = 1\n");
  const GpibChoiceResult scenario =
      openGpibDriver(withGpib("sim:" + (dir.path / "bad.scn").string()));
  EXPECT_FALSE(scenario.driver);
  EXPECT_EQ(scenario.exitStatus, 2);
  EXPECT_NE(scenario.errorText.find("bad.scn:1"), std::string::npos) << scenario.errorText;

  const std::string missing = (dir.path / "ttyUSB9").string();
  const GpibChoiceResult serial = openGpibDriver(withGpib("prologix:" + missing + ",baud=9600"));
  EXPECT_FALSE(serial.driver);
  EXPECT_EQ(serial.exitStatus, 1);
  EXPECT_EQ(serial.errorText, "cannot open " + missing + ": No such file or directory");

  for (const GpibChoiceResult* result : {&scenario, &serial}) {
    EXPECT_EQ(result->errorText.find('\n'), std::string::npos) << result->errorText;
  }
}

// --trace wraps whichever backend was chosen: each call is one line of the
// file.
TEST(GpibChoice, TraceWrapsTheChosenBackend) {
  TempDir dir;
  CommandLine options = withGpib("none");
  options.traceFile = (dir.path / "t.log").string();
  GpibChoiceResult result = openGpibDriver(options);
  ASSERT_TRUE(result.driver) << result.errorText;
  result.driver->ibfind("ZARDEV1");
  result.driver.reset();
  const std::string trace = readFile(dir.path / "t.log");
  EXPECT_NE(trace.find("ibfind"), std::string::npos) << trace;
}

// A trace that cannot be opened is refused like a bad option value.
TEST(GpibChoice, ATraceThatCannotBeOpenedIsExitTwo) {
  TempDir dir;
  CommandLine options = withGpib("none");
  options.traceFile = (dir.path / "no" / "such" / "t.log").string();
  const GpibChoiceResult result = openGpibDriver(options);
  EXPECT_FALSE(result.driver);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.errorText.rfind("cannot open trace file " + options.traceFile, 0), 0u)
      << result.errorText;
}

// A replay reads the trace before the screen is taken: a file that cannot be
// read, a line that is not of the format, a run the file does not have, or a
// --trace into the file being replayed are each one line and exit 2.
TEST(GpibChoice, RefusesATraceThatCannotBeReplayed) {
  TempDir dir;
  const std::string call =
      "2026-12-30 07:37:42.920 ibclr(ud=1) ibsta=0x0100 "
      "iberr=0 ibcnt=0 (0.0 ms)\n";
  writeFile(dir.path / "t.trace", call + call);
  writeFile(dir.path / "bad.trace", call + "ibclr\n");
  std::filesystem::create_symlink(dir.path / "t.trace", dir.path / "link.trace");
  const std::string t = (dir.path / "t.trace").string();
  const std::string bad = (dir.path / "bad.trace").string();
  const std::string missing = (dir.path / "none.trace").string();
  CommandLine traced = withGpib("replay:" + t);
  traced.traceFile = (dir.path / "link.trace").string();
  const struct {
    CommandLine options;
    std::string said;
  } cases[] = {
      {withGpib("replay:" + missing),
       "cannot read the trace " + missing + ": No such file or directory"},
      {withGpib("replay:" + dir.path.string()),
       "cannot read the trace " + dir.path.string() + ": Is a directory"},
      {withGpib("replay:" + bad), bad + ":2: expected the date and time of a call"},
      {withGpib("replay:" + t + "#2"), t + ": no run 2 in it (it holds 1)"},
      {traced, "--trace " + traced.traceFile + " is the trace being replayed"},
  };
  for (const auto& c : cases) {
    const GpibChoiceResult result = openGpibDriver(c.options);
    EXPECT_FALSE(result.driver) << c.said;
    EXPECT_EQ(result.exitStatus, 2) << c.said;
    EXPECT_EQ(result.errorText, c.said);
  }
  EXPECT_FALSE(parseCommandLine({"--gpib", "replay:" + t + "#0"}).options);
  const GpibChoiceResult replay = openGpibDriver(withGpib("replay:" + t + "#1"));
  ASSERT_TRUE(replay.driver) << replay.errorText;
}

}  // namespace
}  // namespace dq
