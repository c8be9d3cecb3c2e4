// The waveform writer: a table of records written and read back unchanged, in the
// shortest texts, and the texts of the example record.
#include "storage/waveform_writer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "storage/waveform_fixture.h"
#include "storage/waveform_reader.h"

namespace dq {
namespace {

using testing::joined;
using testing::kExampleTime;
using testing::linesOf;
using testing::ramp;

// Checks the waveform text file from both directions: by writing records and parsing them back,
// and by comparing the start of one file with fixed text. The table of cases feeds a test that
// formats each record, requires the parsed copy to equal it, then walks the lines in file order
// with a running index. Numbers in that walk go through a pair of helpers, one parsing a whole
// text as a number, the other also proving that fewer digits would not do. A second test pins the
// exact characters for one record.
template <typename Number>
Number readBack(const std::string& text) {
  // from_chars leaves its output untouched on failure, so a bad text yields zero here along with
  // the failed expectation.
  Number value{};
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_EQ(result.ec, std::errc{}) << text;
  // A valid number followed by other characters would still parse, so the end position is checked
  // too.
  EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
  return value;
}

// The text reads back to the value, and no text with fewer significant digits does.
template <typename Number>
void expectShortest(const std::string& text, Number value) {
  EXPECT_EQ(readBack<Number>(text), value) << text;
  std::string mantissa = text.substr(0, text.find('e'));
  std::string digits;
  for (char c : mantissa) {
    if (c >= '0' && c <= '9') digits += c;
  }
  // For a text of "0" nothing but zeros is found, the whole string is erased and the count of
  // significant digits becomes 0, which returns early.
  digits.erase(0, digits.find_first_not_of('0'));
  digits.erase(digits.find_last_not_of('0') + 1);  // the zeros of "300" are not digits
  const int significant = static_cast<int>(digits.size());
  if (significant <= 1) return;
  char shorter[400];
  // Rounds to the nearest value with one digit fewer: 0.19921875 has eight significant digits, so
  // it is tried with seven. Widening a float to double is exact, and the result is parsed as
  // Number again, so a float is only held to float precision.
  std::snprintf(shorter, sizeof shorter, "%.*g", significant - 1, static_cast<double>(value));
  EXPECT_NE(readBack<Number>(shorter), value) << text << " could be " << shorter;
}

struct RecordCase {
  const char* name;
  WaveformRecord record;
  const char* acquisitionLine;  // "" when the file has none
};

std::vector<RecordCase> recordCases() {
  const float atcVolts = static_cast<float>(0.05 / 64);
  // 51.2f is slightly more than 51.2, so this is not exactly 3.90625e-06 and needs a longer text.
  const double atcSeconds = 2.0e-4 / static_cast<double>(51.2f);
  std::vector<RecordCase> cases = {
      {"atc", ramp(atcVolts, atcSeconds, -1, {AcquisitionKind::atc, 0, kExampleTime, {}}),
       "# acquisition: ATC"},
      {"averaged 64, a factor not exact in decimal",
       ramp(static_cast<float>(1.0 / 3.0 / 64), 1.0 / 3.0 / 51.2, -1,
            {AcquisitionKind::averaged, 64, kExampleTime + 1, {}}),
       "# acquisition: averaged 64"},
      {"ground record",
       ramp(atcVolts, atcSeconds, 256, {AcquisitionKind::groundRecord, 0, kExampleTime, {}}),
       "# acquisition: ground record"},
      {"negative ground level",
       ramp(atcVolts, atcSeconds, -3, {AcquisitionKind::atc, 0, kExampleTime, {}}),
       "# acquisition: ATC"},
      {"largest factors",
       ramp(kMostVoltsPerCount, kMostSecondsPerPoint, 0, {AcquisitionKind::atc, 0, 0, {}}),
       "# acquisition: ATC"},
      {"smallest factors",
       ramp(kLeastVoltsPerCount, kLeastSecondsPerPoint, 511,
            {AcquisitionKind::atc, 0, 253402300799999, {}}),
       "# acquisition: ATC"},
      {"origin unknown", ramp(1.0f, 1.0, -1, {}), ""},
  };
  WaveformRecord extremes = ramp(atcVolts, atcSeconds, -1, {AcquisitionKind::averaged, 1, 0, {}});
  extremes.samples[0] = -32768;
  extremes.samples[1] = 32767;
  extremes.samples[511] = -32768;
  cases.push_back({"samples at the ends of 16 bits", extremes, "# acquisition: averaged 1"});
  return cases;
}

TEST(WaveformWriter, EveryRecordReadsBackAsItWasWrittenInTheShortestTexts) {
  for (const RecordCase& c : recordCases()) {
    SCOPED_TRACE(c.name);
    const WaveformRecord& r = c.record;
    const std::string text = formatWaveformFile(r, "dq2270 9.8.7");
    const WaveformFileParse parse = parseWaveformFile(text);
    // Stops this test on a parse failure, since the record is dereferenced next.
    ASSERT_TRUE(parse.record) << parse.error.line << ": " << parse.error.reason;
    EXPECT_EQ(*parse.record, r);

    const std::vector<std::string> lines = linesOf(text);
    ASSERT_EQ(text.back(), '\n');
    std::size_t at = 0;
    EXPECT_EQ(lines[at++], "# dq2270 waveform 1");
    EXPECT_EQ(lines[at++], "# program: dq2270 9.8.7");
    // A record without an origin has neither of these two lines, so the running index moves on by
    // two only when they are present: 8 lines precede the rows with them, 6 without.
    if (*c.acquisitionLine != '\0') {
      EXPECT_EQ(lines[at++].substr(0, 12), "# acquired: ");
      EXPECT_EQ(lines[at++], c.acquisitionLine);
    }
    const std::string volts = lines[at++];
    ASSERT_EQ(volts.substr(0, 19), "# volts_per_count: ");
    expectShortest(volts.substr(19), r.voltsPerCount);
    const std::string seconds = lines[at++];
    ASSERT_EQ(seconds.substr(0, 21), "# seconds_per_point: ");
    expectShortest(seconds.substr(21), r.secondsPerPoint);
    EXPECT_EQ(lines[at++], "# ground_reference: " + (r.groundReference == -1
                                                         ? std::string("none")
                                                         : std::to_string(r.groundReference)));
    EXPECT_EQ(lines[at++], "index,time_s,volts,counts");
    ASSERT_EQ(lines.size(), at + 512);

    // The columns from the factors as the file gives them; voltages measured from the
    // ground level only when it is in use, as the graph measures them.
    const double voltsPerCount = readBack<double>(volts.substr(19));
    // Both -1 and -3 measure from zero, though the header says "none" only for -1. With a level of
    // 256, a count of 0 becomes -256 times the factor.
    const int zero = r.groundReference > -1 ? r.groundReference : 0;
    for (int i = 0; i < kWaveformPoints; ++i) {
      const std::string& row = lines[at + static_cast<std::size_t>(i)];
      const std::size_t c1 = row.find(','), c2 = row.find(',', c1 + 1), c3 = row.find(',', c2 + 1);
      const int counts = r.samples[static_cast<std::size_t>(i)];
      EXPECT_EQ(row.substr(0, c1), std::to_string(i));
      const double time = i * r.secondsPerPoint;
      // A product too large for a double becomes infinite, and the time text is then not compared.
      if (std::isfinite(time)) expectShortest(row.substr(c1 + 1, c2 - c1 - 1), time);
      expectShortest(row.substr(c2 + 1, c3 - c2 - 1), (counts - zero) * voltsPerCount);
      EXPECT_EQ(row.substr(c3 + 1), std::to_string(counts));
    }
  }
}

TEST(WaveformWriter, TheExampleRecordGivesTheTextsOfTheFileDescription) {
  WaveformRecord r;
  r.samples.fill(0);
  // With no ground level in use, 256 * 0.00078125 gives 0.2 and 255 * 0.00078125 gives 0.19921875.
  r.samples[0] = 256;
  r.samples[1] = 255;
  r.voltsPerCount = 0.00078125f;
  r.secondsPerPoint = 3.90625e-06;
  r.origin = {AcquisitionKind::atc, 0, kExampleTime, {}};
  const std::string text = formatWaveformFile(r, "dq2270 0.1.0");
  // 272 is the length of the expected text through row 2, so it must change with any edit to that
  // text.
  EXPECT_EQ(text.substr(0, 272),
            "# dq2270 waveform 1\n"
            "# program: dq2270 0.1.0\n"
            "# acquired: 2026-12-30T06:30:00.123Z\n"
            "# acquisition: ATC\n"
            "# volts_per_count: 0.00078125\n"
            "# seconds_per_point: 3.90625e-06\n"
            "# ground_reference: none\n"
            "index,time_s,volts,counts\n"
            "0,0,0.2,256\n"
            "1,3.90625e-06,0.19921875,255\n"
            "2,7.8125e-06,0,0\n");
}

}  // namespace
}  // namespace dq
