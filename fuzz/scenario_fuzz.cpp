// The scenario reader on any text: it gives a scenario whose settings are all within their
// ranges, or an error with a reason and a line of the text; never anything else. Sample
// files are read from a directory of the fuzzer's own with a few files in it; texts that
// hold a "/" are skipped so that no file outside it (a device, say) is ever opened.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "sim/scenario.h"

namespace {

using dq::fuzz::check;

// Sets up a temporary directory of sample files once, then parses each input as a scenario that
// may name those files. A parsed scenario goes through checkScenario, which tests its settings
// field by field; a refused one must carry a usable error. The directory's path is shared state:
// LLVMFuzzerInitialize has to fill it before an input runs, and it ends in "/" because writeFile
// simply puts the file name after it.
std::string sampleDirectory;

void writeFile(const std::string& name, const std::string& text) {
  std::ofstream(sampleDirectory + name, std::ios::binary) << text;
}

bool oneOf(const std::string& value, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (value == w) return true;
  }
  return false;
}

bool within(double x, double low, double high) {
  // Both bounds are included, and a NaN or an infinity fails.
  return std::isfinite(x) && x >= low && x <= high;
}

void checkScenario(const dq::SimScenario& s) {
  check(s.primaryAddress >= 0 && s.primaryAddress <= 30, "primary address out of range");
  check(s.mainframe.mode == "DIG", "mainframe mode");
  check(oneOf(s.mainframe.digitizer, {"DAT", "SA", "DEF"}), "digitizer keyword");
  check(oneOf(s.mainframe.display, {"ATC", "SA"}), "display keyword");
  // The range test alone would let 0 through, so a scale per division is also tested to be above
  // 0.
  check(within(s.vertical.voltsPerDivision, 0, 1e4) && s.vertical.voltsPerDivision > 0,
        "volts per division out of range");
  check(oneOf(s.vertical.coupling, {"DC", "AC", "GND"}), "coupling keyword");
  check(within(s.vertical.offsetVolts, -1e4, 1e4), "vertical offset out of range");
  check(within(s.timebase.secondsPerDivision, 0, 1e4) && s.timebase.secondsPerDivision > 0,
        "seconds per division out of range");
  check(oneOf(s.timebase.mode, {"NORM", "PPA"}), "timebase mode keyword");
  check(oneOf(s.timebase.triggerSource, {"AUTO", "INT", "EXT", "LINE"}), "trigger keyword");
  const dq::SignalSpec& g = s.signal;
  check(within(g.amplitude, -1e4, 1e4) && within(g.offset, -1e4, 1e4) &&
            within(g.frequency, 0, 1e12) && within(g.noise, 0, 1e4) &&
            within(g.groundNoise, 0, 1000),
        "a signal value out of range");
  // Samples and the file shape go together both ways: the shape needs a full record, and another
  // shape must have none left over.
  if (g.shape == dq::SignalShape::file) {
    check(g.samples.size() == dq::kSimRecordPoints, "a sample file without 512 samples");
    for (double v : g.samples) check(std::isfinite(v), "a sample that is not finite");
  } else {
    check(g.samples.empty(), "samples without the file shape");
  }
  const dq::SimTiming& t = s.timing;
  check(within(t.factor, 0, 1000) && within(t.atcSeconds, 0, 3600) &&
            within(t.averagePerRecordSeconds, 0, 3600) && within(t.defectRemovalSeconds, 0, 3600) &&
            within(t.transferTimeoutSeconds, 0, 3600),
        "a timing value out of range");
  // An unset count passes, since it means no limit was given; only a count that is present has a
  // range to keep.
  for (const auto& silent : s.faults.silentAfterQueries) {
    check(!silent || (*silent >= 0 && *silent <= 1'000'000'000), "a silent count out of range");
  }
  check(!s.faults.shortBlockDataBytes ||
            (*s.faults.shortBlockDataBytes >= 0 && *s.faults.shortBlockDataBytes <= 1023),
        "short block out of range");
  check(!s.faults.dropAfterBytes || *s.faults.dropAfterBytes >= 0, "drop-after-bytes negative");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // mkdtemp writes the name it chose over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/dq_scenario_fuzz.XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) std::abort();
  sampleDirectory = std::string(made) + "/";
  // Registered after sampleDirectory was constructed, so at a normal exit it runs before that
  // string is destroyed. A broken property ends in abort, which skips this and leaves the
  // directory behind.
  std::atexit([] { std::filesystem::remove_all(sampleDirectory); });
  std::string column = "volts\n";
  std::string row;
  // The same number of values in two layouts: one per line under a heading (0.000000, 0.001000 and
  // so on), and a single comma-separated row that ends in a line end instead of a last comma.
  for (int i = 0; i < dq::kSimRecordPoints; ++i) {
    column += std::to_string(0.001 * i) + "\n";
    row += std::to_string(i) + (i + 1 < dq::kSimRecordPoints ? "," : "\n");
  }
  writeFile("wave.txt", column);
  writeFile("counts.csv", "# positions\n" + row);
  // Three values are too few for a record, and the next file also has a word among its numbers. A
  // scenario of the file shape that came out of either would fail the sample count in
  // checkScenario.
  writeFile("short.txt", "1 2 3\n");
  writeFile("bad.txt", "1\n2\nthree\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.find('/') != std::string_view::npos) return 0;
  const dq::ScenarioParse parse = dq::parseScenarioText(text, "fuzz.scn", sampleDirectory);
  if (parse.scenario) {
    checkScenario(*parse.scenario);
    return 0;
  }
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  check(!parse.error.reason.empty(), "neither a scenario nor a reason");
  check(parse.error.file == "fuzz.scn", "an error that names another file");
  check(parse.error.line >= 0 && static_cast<std::size_t>(parse.error.line) <= lines,
        "an error on a line the text does not have");
  const std::string shown = dq::scenarioErrorText(parse.error);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  check(shown.rfind("fuzz.scn:", 0) == 0, "an error text that does not start with the file");
  return 0;
}
