/*
 * Checks how scenario text and scenario files become either a filled-in SimScenario or an error
 * with a file, a line and a reason. Many tests pass text straight to parseScenarioText under a
 * made-up file name; those that need real files write them into a TempDir and go through
 * parseScenarioFile, which also finds a sample file named in the scenario. The optional is
 * asserted before its contents are read, because it is empty after an error. The last two tests
 * cover the scenarios in the source tree and random text.
 */
#include "sim/scenario.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace dq {
namespace {

namespace fs = std::filesystem;

// Scratch directory that is created with the object and deleted with it. The name depends on the
// process id alone, so parallel test processes keep apart, but two objects alive in one process
// would share a directory and the first destroyed would take the other's files along. Keep one
// alive at a time.
struct TempDir {
  TempDir() {
    path = fs::temp_directory_path() / ("dq_scenario_test_" + std::to_string(::getpid()));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  // The stream is a temporary, so the file is flushed and closed before the path is returned and
  // the parser opens it. Writing the same name again replaces the old content, which
  // SampleFileProblems relies on.
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name, std::ios::binary) << text;
    return (path / name).string();
  }
  fs::path path;
};

TEST(Scenario, EmptyTextGivesTheDefaults) {
  const ScenarioParse p = parseScenarioText("", "empty.scn");
  ASSERT_TRUE(p.scenario);
  const SimScenario& s = *p.scenario;
  EXPECT_EQ(s.primaryAddress, 0);
  EXPECT_EQ(s.vertical.voltsPerDivision, 5.0e-2);
  EXPECT_EQ(s.timebase.secondsPerDivision, 2.0e-4);
  EXPECT_TRUE(s.mainframe.opcOn);
  EXPECT_EQ(s.timing.atcSeconds, 0.3);
  EXPECT_EQ(s.answerTerminator, AnswerTerminator::none);
  EXPECT_FALSE(s.faults.deviceAbsent);
}

TEST(Scenario, ReadsEveryKey) {
  // The form varies as well as the keys: a UTF-8 byte order mark, CR LF next to plain LF, a
  // comment behind a value, and capitals in keys and section names. The parser has to accept them
  // together in one text.
  const char* text =
      "\xEF\xBB\xBF# a full scenario\r\n"
      "name = bench 3\r\n"
      "Primary-Address = 7\n"
      "answer-terminator = LF   # with a comment\n"
      "[mainframe]\n opc = off\n digitizer = sa\n display = SA\n mode = dig\n"
      "[Vertical]\nvolts-per-division = 1e-1\ncoupling = gnd\noffset = -0.25\n"
      "[timebase]\nseconds-per-division = 5.0E-6\nmode = PPA\ntrigger-source = ext\n"
      "[signal]\nshape = ramp\namplitude = 0.3\noffset = 0.01\nfrequency = 2e3\nseed = "
      "18446744073709551615\n"
      "noise = 0.001\nground-noise = 2\n"
      "[timing]\nfactor = 0\natc = 1\naverage-per-record = 0.5\ndefect-removal = 2\n"
      "transfer-timeout = 0.5\n"
      "[faults]\ndevice-absent = yes\nsilent-vertical = 3\nsilent-mainframe = 0\n"
      "never-complete = defect-removal\nshort-block = 100\ndrop-after-bytes = 2000\n";
  const ScenarioParse p = parseScenarioText(text, "full.scn");
  ASSERT_TRUE(p.scenario) << scenarioErrorText(p.error);
  const SimScenario& s = *p.scenario;
  EXPECT_EQ(s.name, "bench 3");
  EXPECT_EQ(s.primaryAddress, 7);
  EXPECT_EQ(s.answerTerminator, AnswerTerminator::lf);
  EXPECT_FALSE(s.mainframe.opcOn);
  // Mnemonics are folded to upper case, "sa" to "SA" and "gnd" to "GND", while the free-text name
  // above keeps its lower case and its inner blank.
  EXPECT_EQ(s.mainframe.digitizer, "SA");
  EXPECT_EQ(s.mainframe.display, "SA");
  EXPECT_EQ(s.vertical.voltsPerDivision, 0.1);
  EXPECT_EQ(s.vertical.coupling, "GND");
  EXPECT_EQ(s.vertical.offsetVolts, -0.25);
  EXPECT_EQ(s.timebase.secondsPerDivision, 5.0e-6);
  EXPECT_EQ(s.timebase.mode, "PPA");
  EXPECT_EQ(s.timebase.triggerSource, "EXT");
  EXPECT_EQ(s.signal.shape, SignalShape::ramp);
  // This is 2^64 - 1, the largest 64-bit seed. A detour through a signed integer or a double would
  // not bring it back exactly.
  EXPECT_EQ(s.signal.seed, 18446744073709551615u);
  EXPECT_EQ(s.signal.groundNoise, 2.0);
  EXPECT_EQ(s.timing.factor, 0.0);
  EXPECT_EQ(s.timing.transferTimeoutSeconds, 0.5);
  EXPECT_TRUE(s.faults.deviceAbsent);
  // The index is the unit: 0 mainframe, 1 vertical, 2 timebase. A stored 0 differs from an empty
  // optional: 0 means silent from the first query, empty means the fault is off, as for the
  // timebase, which the text does not mention.
  EXPECT_EQ(s.faults.silentAfterQueries[1], 3);
  EXPECT_EQ(s.faults.silentAfterQueries[0], 0);
  EXPECT_FALSE(s.faults.silentAfterQueries[2]);
  EXPECT_FALSE(s.faults.acquisitionNeverCompletes);
  EXPECT_TRUE(s.faults.defectRemovalNeverCompletes);
  EXPECT_EQ(s.faults.shortBlockDataBytes, 100);
  EXPECT_EQ(s.faults.dropAfterBytes, 2000);
}

TEST(Scenario, ErrorsNameTheLineAndTheReason) {
  struct Case {
    const char* text;
    // Counted from 1, blank lines included. 0 marks an error that belongs to no single line, such
    // as "shape = file" without a file key, which can be known only once the whole text is read.
    int line;
    const char* reasonPart;
  };
  const Case cases[] = {
      {"primary-address = 31", 1, "out of range"},
      {"primary-address = -1", 1, "out of range"},
      {"primary-address = 1.5", 1, "not a whole number"},
      {"\n\nanswer-terminator = crlf", 3, "expected one of NONE, LF"},
      {"[vertical]\nvolts = 1", 2, "unknown key \"volts\" in [vertical]"},
      {"[vertical]\nvolts-per-division = 0", 2, "out of range"},
      {"[vertical]\nvolts-per-division = abc", 2, "not a number"},
      {"[vertical]\nvolts-per-division = nan", 2, "not a number"},
      {"[vertical]\nvolts-per-division = inf", 2, "not a number"},
      {"[vertical]\ncoupling = DC\ncoupling = AC", 3, "given twice"},
      {"[vertical]\noffset =", 2, "missing value"},
      {"[plugin]", 1, "unknown section"},
      {"[vertical", 1, "must end with"},
      {"just words", 1, "expected \"key = value\""},
      {" = 3", 1, "missing key"},
      {"[timing]\nfactor = -1", 2, "out of range"},
      {"[faults]\nshort-block = 1024", 2, "out of range"},
      {"[faults]\nnever-complete = sometimes", 2, "expected one of"},
      {"[faults]\ndevice-absent = perhaps", 2, "expected yes or no"},
      {"[signal]\nshape = triangle", 2, "expected one of"},
      {"[signal]\nseed = -4", 2, "not a seed"},
      {"[signal]\nshape = file", 0, "needs \"file = NAME\""},
      {"[signal]\nshape = sine\nfile = x.csv", 3, "shape is not \"file\""},
      {"[signal]\n\nfile = missing.csv", 3, "cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ScenarioParse p = parseScenarioText(c.text, "bad.scn");
    ASSERT_FALSE(p.scenario);
    EXPECT_EQ(p.error.file, "bad.scn");
    EXPECT_EQ(p.error.line, c.line);
    EXPECT_NE(p.error.reason.find(c.reasonPart), std::string::npos) << p.error.reason;
  }
}

TEST(Scenario, NulByteIsAnError) {
  // The explicit length keeps the string from ending at the NUL: 8 characters up to "a", then the
  // NUL, "b" and the line feed make 11.
  const std::string text("name = a\0b\n", 11);
  const ScenarioParse p = parseScenarioText(text, "nul.scn");
  ASSERT_FALSE(p.scenario);
  EXPECT_EQ(p.error.line, 1);
}

TEST(Scenario, ErrorText) {
  EXPECT_EQ(scenarioErrorText({"a.scn", 7, "bad"}), "a.scn:7: bad");
  EXPECT_EQ(scenarioErrorText({"a.scn", 0, "cannot open"}), "a.scn: cannot open");
}

TEST(Scenario, FileAndSampleFileRelativeToIt) {
  TempDir dir;
  std::string csv = "volts\n";
  // Eight values to a row, 64 rows; the last value, k = 511, has k % 8 == 7 and so ends with a
  // line feed, not a comma. The "volts" heading must be skipped and not counted.
  for (int k = 0; k < 512; ++k) csv += std::to_string(k * 0.001) + (k % 8 == 7 ? "\n" : ",");
  dir.write("wave.csv", csv);
  // The bare name has to be looked up beside the scenario file, not in the working directory.
  // There is no shape key: the file key alone selects the file shape.
  const std::string path = dir.write("wave.scn", "[signal]\nfile = wave.csv\n");
  const ScenarioParse p = parseScenarioFile(path);
  ASSERT_TRUE(p.scenario) << scenarioErrorText(p.error);
  EXPECT_EQ(p.scenario->signal.shape, SignalShape::file);
  ASSERT_EQ(p.scenario->signal.samples.size(), 512u);
  EXPECT_DOUBLE_EQ(p.scenario->signal.samples[511], 0.511);
  // Without a name key the scenario is named after its path.
  EXPECT_EQ(p.scenario->name, path);
}

TEST(Scenario, SampleFileProblems) {
  TempDir dir;
  struct Case {
    const char* csv;
    const char* reasonPart;
  };
  const Case cases[] = {
      {"1,2,3\n", "holds 3 values, not 512"},
      {"1\n2\nthree\n", "line 3: not a number"},
      {"", "holds 0 values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    dir.write("s.csv", c.csv);
    const std::string path = dir.write("s.scn", "# x\n[signal]\nfile = s.csv\n");
    const ScenarioParse p = parseScenarioFile(path);
    ASSERT_FALSE(p.scenario);
    EXPECT_EQ(p.error.file, path);
    EXPECT_EQ(p.error.line, 3);
    EXPECT_NE(p.error.reason.find(c.reasonPart), std::string::npos) << p.error.reason;
  }
  std::string many;
  // One value to a line, 600 in all, to go past the 512 that a record holds.
  for (int k = 0; k < 600; ++k) many += "1\n";
  dir.write("s.csv", many);
  const ScenarioParse p = parseScenarioFile(dir.write("s.scn", "[signal]\nfile = s.csv\n"));
  ASSERT_FALSE(p.scenario);
  EXPECT_NE(p.error.reason.find("more than 512"), std::string::npos);
}

// A FIFO (or any file that is not a regular file) would keep the open or the read
// waiting forever: refused at once, as the scenario file and as its sample file.
TEST(Scenario, AScenarioOrSampleFileMustBeARegularFile) {
  TempDir dir;
  const std::string fifo = (dir.path / "x.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ScenarioParse p = parseScenarioFile(fifo);
  ASSERT_FALSE(p.scenario);
  EXPECT_EQ(scenarioErrorText(p.error), fifo + ": not a regular file");
  const std::string path = dir.write("f.scn", "[signal]\nfile = x.fifo\n");
  p = parseScenarioFile(path);
  ASSERT_FALSE(p.scenario);
  // A bad sample file is blamed on the scenario line that names it, whereas a bad scenario file,
  // as above, has no line.
  EXPECT_EQ(p.error.line, 2);
  EXPECT_NE(p.error.reason.find("not a regular file"), std::string::npos) << p.error.reason;
  // A device opens at once but has no end, so this covers the read where the FIFO covers the open.
  p = parseScenarioFile("/dev/zero");
  ASSERT_FALSE(p.scenario);
  EXPECT_EQ(p.error.reason, "not a regular file");
}

TEST(Scenario, MissingFileIsReportedWithoutALine) {
  const ScenarioParse p = parseScenarioFile("/nonexistent/dir/x.scn");
  ASSERT_FALSE(p.scenario);
  EXPECT_EQ(p.error.file, "/nonexistent/dir/x.scn");
  EXPECT_EQ(p.error.line, 0);
}

TEST(Scenario, TheShippedScenariosParse) {
  // Three steps up from tests/sim/scenario_test.cpp lead to the source root. The path is fixed
  // when the test is compiled, so the source tree must still be there when it runs.
  const fs::path dir =
      fs::path(__FILE__).parent_path().parent_path().parent_path() / "sim" / "scenarios";
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().string());
    const ScenarioParse p = parseScenarioFile(entry.path().string());
    EXPECT_TRUE(p.scenario) << scenarioErrorText(p.error);
    ++seen;
  }
  // Without this an empty directory would pass, since the loop would check nothing.
  EXPECT_GT(seen, 0);
}

TEST(Scenario, GarbageNeverCrashesTheReader) {
  // A fixed seed, and a generator whose output the standard defines, give the same texts on every
  // run, so a failing round can be repeated.
  std::mt19937 random(2270);
  // Fragments of the syntax mixed with awkward numbers: 1e309 is beyond a double and the row of
  // nines is beyond 64 bits.
  const std::string pieces[] = {"[",
                                "]",
                                "=",
                                "#",
                                "\n",
                                "\r",
                                " ",
                                "\t",
                                "\0",
                                "\xff",
                                "vertical",
                                "faults",
                                "signal",
                                "shape",
                                "file",
                                "seed",
                                "1e309",
                                "-0",
                                "9999999999999999999999",
                                "short-block",
                                "drop-after-bytes",
                                "silent-vertical",
                                "primary-address"};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int n = static_cast<int>(random() % 40);
    for (int i = 0; i < n; ++i) text += pieces[random() % std::size(pieces)];
    const ScenarioParse p = parseScenarioText(text, "fuzz");
    // Exactly one outcome is allowed: a scenario with an empty reason, or no scenario and a
    // reason.
    EXPECT_NE(p.scenario.has_value(), !p.error.reason.empty());
  }
}

}  // namespace
}  // namespace dq
