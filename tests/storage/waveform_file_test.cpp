// Waveform files: a table of records written and read back unchanged, in the shortest
// texts, and files that are not waveform files, each refused with its line and reason.
#include "storage/waveform_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace dq {
namespace {

using testing::TempDir;
using testing::writeFile;

constexpr std::int64_t kExampleTime = 1798612200;  // 2026-12-30T06:30:00Z

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

template <typename Number>
Number readBack(const std::string& text) {
  Number value{};
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_EQ(result.ec, std::errc{}) << text;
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
  digits.erase(0, digits.find_first_not_of('0'));
  digits.erase(digits.find_last_not_of('0') + 1);  // the zeros of "300" are not digits
  const int significant = static_cast<int>(digits.size());
  if (significant <= 1) return;
  char shorter[400];
  std::snprintf(shorter, sizeof shorter, "%.*g", significant - 1, static_cast<double>(value));
  EXPECT_NE(readBack<Number>(shorter), value) << text << " could be " << shorter;
}

WaveformRecord ramp(float voltsPerCount, double secondsPerPoint, std::int16_t ground,
                    WaveformOrigin origin) {
  WaveformRecord record;
  for (int i = 0; i < kWaveformPoints; ++i) {
    record.samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((i * 37) % 511 - 100);
  }
  record.voltsPerCount = voltsPerCount;
  record.secondsPerPoint = secondsPerPoint;
  record.groundReference = ground;
  record.origin = origin;
  return record;
}

struct RecordCase {
  const char* name;
  WaveformRecord record;
  const char* acquisitionLine;  // "" when the file has none
};

std::vector<RecordCase> recordCases() {
  const float atcVolts = static_cast<float>(0.05 / 64);
  const double atcSeconds = 2.0e-4 / static_cast<double>(51.2f);
  std::vector<RecordCase> cases = {
      {"atc", ramp(atcVolts, atcSeconds, -1, {AcquisitionKind::atc, 0, kExampleTime}),
       "# acquisition: ATC"},
      {"averaged 64, a factor not exact in decimal",
       ramp(static_cast<float>(1.0 / 3.0 / 64), 1.0 / 3.0 / 51.2, -1,
            {AcquisitionKind::averaged, 64, kExampleTime + 1}),
       "# acquisition: averaged 64"},
      {"ground record",
       ramp(atcVolts, atcSeconds, 256, {AcquisitionKind::groundRecord, 0, kExampleTime}),
       "# acquisition: ground record"},
      {"negative ground level",
       ramp(atcVolts, atcSeconds, -3, {AcquisitionKind::atc, 0, kExampleTime}),
       "# acquisition: ATC"},
      {"largest factors",
       ramp(FLT_MAX, DBL_MAX / static_cast<double>(51.2f), 0, {AcquisitionKind::atc, 0, 0}),
       "# acquisition: ATC"},
      {"smallest factors",
       ramp(FLT_TRUE_MIN, DBL_TRUE_MIN, 511, {AcquisitionKind::atc, 0, 253402300799}),
       "# acquisition: ATC"},
      {"origin unknown", ramp(1.0f, 1.0, -1, {}), ""},
  };
  WaveformRecord extremes = ramp(atcVolts, atcSeconds, -1, {AcquisitionKind::averaged, 1, 0});
  extremes.samples[0] = -32768;
  extremes.samples[1] = 32767;
  extremes.samples[511] = -32768;
  cases.push_back({"samples at the ends of 16 bits", extremes, "# acquisition: averaged 1"});
  return cases;
}

TEST(WaveformFile, EveryRecordReadsBackAsItWasWrittenInTheShortestTexts) {
  for (const RecordCase& c : recordCases()) {
    SCOPED_TRACE(c.name);
    const WaveformRecord& r = c.record;
    const std::string text = formatWaveformFile(r, "dq2270 9.8.7");
    const WaveformFileParse parse = parseWaveformFile(text);
    ASSERT_TRUE(parse.record) << parse.error.line << ": " << parse.error.reason;
    EXPECT_EQ(*parse.record, r);

    const std::vector<std::string> lines = linesOf(text);
    ASSERT_EQ(text.back(), '\n');
    std::size_t at = 0;
    EXPECT_EQ(lines[at++], "# dq2270 waveform 1");
    EXPECT_EQ(lines[at++], "# program: dq2270 9.8.7");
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
    const int zero = r.groundReference > -1 ? r.groundReference : 0;
    for (int i = 0; i < kWaveformPoints; ++i) {
      const std::string& row = lines[at + static_cast<std::size_t>(i)];
      const std::size_t c1 = row.find(','), c2 = row.find(',', c1 + 1), c3 = row.find(',', c2 + 1);
      const int counts = r.samples[static_cast<std::size_t>(i)];
      EXPECT_EQ(row.substr(0, c1), std::to_string(i));
      const double time = i * r.secondsPerPoint;
      if (std::isfinite(time)) expectShortest(row.substr(c1 + 1, c2 - c1 - 1), time);
      expectShortest(row.substr(c2 + 1, c3 - c2 - 1), (counts - zero) * voltsPerCount);
      EXPECT_EQ(row.substr(c3 + 1), std::to_string(counts));
    }
  }
}

TEST(WaveformFile, TheExampleRecordGivesTheTextsOfTheFileDescription) {
  WaveformRecord r;
  r.samples.fill(0);
  r.samples[0] = 256;
  r.samples[1] = 255;
  r.voltsPerCount = 0.00078125f;
  r.secondsPerPoint = 3.90625e-06;
  r.origin = {AcquisitionKind::atc, 0, kExampleTime};
  const std::string text = formatWaveformFile(r, "dq2270 0.1.0");
  EXPECT_EQ(text.substr(0, 268),
            "# dq2270 waveform 1\n"
            "# program: dq2270 0.1.0\n"
            "# acquired: 2026-12-30T06:30:00Z\n"
            "# acquisition: ATC\n"
            "# volts_per_count: 0.00078125\n"
            "# seconds_per_point: 3.90625e-06\n"
            "# ground_reference: none\n"
            "index,time_s,volts,counts\n"
            "0,0,0.2,256\n"
            "1,3.90625e-06,0.19921875,255\n"
            "2,7.8125e-06,0,0\n");
}

std::string goodFile() {
  return formatWaveformFile(
      ramp(static_cast<float>(0.05 / 64), 3.90625e-06, -1, {AcquisitionKind::atc, 0, kExampleTime}),
      "dq2270 0.1.0");
}

TEST(WaveformFile, OtherToolsWaysOfWritingItAreRead) {
  const WaveformRecord expected = *parseWaveformFile(goodFile()).record;
  std::vector<std::string> lines = linesOf(goodFile());
  // CR LF line ends, a byte order mark, a header line of a later version, blanks around
  // the fields, volts rewritten by a spreadsheet, blank lines after the last row.
  lines.insert(lines.begin() + 2, "# operator: A. Person, bench 3");
  lines[9] = "0 , 0.000E+00 , 1.234 , " + std::to_string(expected.samples[0]);
  std::string text = "\xEF\xBB\xBF";
  for (const std::string& line : lines) text += line + "\r\n";
  text += "\r\n\n";
  const WaveformFileParse parse = parseWaveformFile(text);
  ASSERT_TRUE(parse.record) << parse.error.line << ": " << parse.error.reason;
  EXPECT_EQ(*parse.record, expected);

  // Without the acquisition lines the origin is unknown.
  lines = linesOf(goodFile());
  lines.erase(lines.begin() + 2, lines.begin() + 4);
  const WaveformFileParse bare = parseWaveformFile(joined(lines));
  ASSERT_TRUE(bare.record);
  EXPECT_EQ(bare.record->origin, WaveformOrigin{});
  EXPECT_EQ(bare.record->samples, expected.samples);

  // With the time alone the kind is unknown; the time stays through a write and a read.
  lines = linesOf(goodFile());
  lines.erase(lines.begin() + 3);
  const WaveformFileParse timeOnly = parseWaveformFile(joined(lines));
  ASSERT_TRUE(timeOnly.record);
  EXPECT_EQ(timeOnly.record->origin, (WaveformOrigin{AcquisitionKind::unknown, 0, kExampleTime}));
  const std::string written = formatWaveformFile(*timeOnly.record, "dq2270 0.1.0");
  EXPECT_EQ(linesOf(written)[2], "# acquired: 2026-12-30T06:30:00Z");
  EXPECT_EQ(*parseWaveformFile(written).record, *timeOnly.record);
}

struct BadFile {
  const char* name;
  std::string text;
  int line;
  const char* reason;
};

std::vector<BadFile> badFiles() {
  const std::vector<std::string> good = linesOf(goodFile());  // rows on lines 9 to 520
  auto edited = [&](auto&& edit) {
    std::vector<std::string> lines = good;
    edit(lines);
    return joined(lines);
  };
  const std::string whole = goodFile();
  return {
      {"wrong first line", edited([](auto& l) { l[0] = "index,time_s,volts,counts"; }), 1,
       "not a dq2270 waveform file: the first line is 'index,time_s,volts,counts', not '# "
       "dq2270 waveform 1'"},
      {"a later version", edited([](auto& l) { l[0] = "# dq2270 waveform 2"; }), 1,
       "waveform file version '2' is not known to this program, which reads version 1"},
      {"missing volts_per_count", edited([](auto& l) { l.erase(l.begin() + 4); }), 7,
       "no '# volts_per_count:' line before the rows"},
      {"missing seconds_per_point", edited([](auto& l) { l.erase(l.begin() + 5); }), 7,
       "no '# seconds_per_point:' line before the rows"},
      {"missing ground_reference", edited([](auto& l) { l.erase(l.begin() + 6); }), 7,
       "no '# ground_reference:' line before the rows"},
      {"a scale of zero", edited([](auto& l) { l[4] = "# volts_per_count: 0"; }), 5,
       "volts_per_count must be a positive number, not '0'"},
      {"511 rows", edited([](auto& l) { l.pop_back(); }), 519, "only 511 rows; a waveform has 512"},
      {"513 rows", edited([](auto& l) { l.push_back("512,0.002,0,0"); }), 521,
       "more than 512 rows"},
      {"index out of order", edited([](auto& l) { std::swap(l[14], l[15]); }), 15,
       "index 7 out of order: expected 6"},
      {"counts beyond 16 bits", edited([](auto& l) { l[10] = "2,7.8125e-06,0,32768"; }), 11,
       "counts 32768 beyond 16 bits (-32768 to 32767)"},
      {"counts far beyond 16 bits",
       edited([](auto& l) { l[10] = "2,7.8125e-06,0,-99999999999999999999"; }), 11,
       "counts '-99999999999999999999' beyond 16 bits (-32768 to 32767)"},
      {"counts not whole", edited([](auto& l) { l[10] = "2,7.8125e-06,0,12.5"; }), 11,
       "counts must be a whole number, not '12.5'"},
      {"a non-number", edited([](auto& l) { l[20] = "12,4.6875e-05,abc,12"; }), 21,
       "volts is not a number: 'abc'"},
      {"a missing field", edited([](auto& l) { l[30] = "22,8.59375e-05,12"; }), 31,
       "a row has 4 fields (index,time_s,volts,counts), this one 3: '22,8.59375e-05,12'"},
      {"truncated last line", whole.substr(0, whole.size() - 3), 520,
       "the line has no line end: the file is cut short"},
      {"binary file", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 1,
       "not a text file: byte 0x89 in column 1"},
      {"binary inside", edited([](auto& l) { l[100][3] = '\0'; }), 101,
       "not a text file: byte 0x00 in column 4"},
      {"empty file", "", 1, "the file is empty; a waveform file begins with '# dq2270 waveform 1'"},
      {"header only", joined({good.begin(), good.begin() + 7}), 7,
       "no column line 'index,time_s,volts,counts' after the header"},
      {"a bad acquisition", edited([](auto& l) { l[3] = "# acquisition: averaged many"; }), 4,
       "acquisition must be ATC, averaged N or ground record, not 'averaged many'"},
      {"a bad time", edited([](auto& l) { l[2] = "# acquired: 2026-02-30T06:30:00Z"; }), 3,
       "acquired must be a UTC time such as 2026-12-30T06:30:00Z, not "
       "'2026-02-30T06:30:00Z'"},
  };
}

TEST(WaveformFile, AFileThatIsNotAWaveformFileIsRefusedWithItsLineAndReason) {
  for (const BadFile& bad : badFiles()) {
    SCOPED_TRACE(bad.name);
    const WaveformFileParse parse = parseWaveformFile(bad.text);
    EXPECT_FALSE(parse.record);
    EXPECT_EQ(parse.error.line, bad.line);
    EXPECT_EQ(parse.error.reason, bad.reason);
  }
}

TEST(WaveformFile, ReadingAHostFileTellsTheFileAndTheLineOrTheCause) {
  TempDir dir;
  const std::string good = (dir.path / "good.csv").string();
  const std::string bad = (dir.path / "bad.csv").string();
  writeFile(good, goodFile());
  writeFile(bad, "# dq2270 waveform 1\nhello\n");
  const WaveformFileRead read = readWaveformFile(good);
  ASSERT_TRUE(read.record);
  EXPECT_EQ(*read.record, *parseWaveformFile(goodFile()).record);

  const WaveformFileRead refused = readWaveformFile(bad);
  EXPECT_FALSE(refused.record);
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_EQ(refused.errorText,
            bad +
                ":2: expected a header line beginning with '#' or the column line "
                "'index,time_s,volts,counts', not 'hello'");

  const std::string missing = (dir.path / "missing.csv").string();
  const WaveformFileRead absent = readWaveformFile(missing);
  EXPECT_EQ(absent.exitStatus, 1);
  EXPECT_EQ(absent.errorText, missing + ": No such file or directory");
  const WaveformFileRead directory = readWaveformFile(dir.path.string());
  EXPECT_EQ(directory.exitStatus, 1);
  EXPECT_EQ(directory.errorText, dir.path.string() + ": Is a directory");
  const std::string fifo = (dir.path / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const WaveformFileRead pipe = readWaveformFile(fifo);
  EXPECT_EQ(pipe.exitStatus, 1);
  EXPECT_EQ(pipe.errorText, fifo + ": not a plain file");
  const std::string huge = (dir.path / "huge.csv").string();
  writeFile(huge, std::string(2 << 20, '#'));
  EXPECT_EQ(readWaveformFile(huge).exitStatus, 2);
}

}  // namespace
}  // namespace dq
