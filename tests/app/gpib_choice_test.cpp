#include "app/gpib_choice.h"

#include <gtest/gtest.h>

#include <string>

#include "app/command_line.h"
#include "app/commands.h"
#include "support/temp_dir.h"

namespace dq {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Every value the command line accepts names one backend, and the rest is what follows
// its prefix; the values it refuses name none.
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

// The usage names every backend's forms, from the same table (lines break between forms).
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

// A bad scenario file is the operator's mistake on the command line (exit 2, with its line
// and reason); a serial adapter that is not there is refused before the screen (exit 1).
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

// --trace wraps whichever backend was chosen: each call is one line of the file.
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

}  // namespace
}  // namespace dq
