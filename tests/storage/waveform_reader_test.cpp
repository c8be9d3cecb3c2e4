// The waveform reader: files written by other tools read, files that are not waveform
// files refused with their line and reason, and host files that cannot be read.
#include "storage/waveform_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "storage/waveform_fixture.h"
#include "support/temp_dir.h"

namespace dq {
namespace {

using testing::goodFile;
using testing::joined;
using testing::kExampleTime;
using testing::linesOf;
using testing::TempDir;
using testing::writeFile;

TEST(WaveformReader, OtherToolsWaysOfWritingItAreRead) {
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

TEST(WaveformReader, AFileThatIsNotAWaveformFileIsRefusedWithItsLineAndReason) {
  for (const BadFile& bad : badFiles()) {
    SCOPED_TRACE(bad.name);
    const WaveformFileParse parse = parseWaveformFile(bad.text);
    EXPECT_FALSE(parse.record);
    EXPECT_EQ(parse.error.line, bad.line);
    EXPECT_EQ(parse.error.reason, bad.reason);
  }
}

TEST(WaveformReader, ReadingAHostFileTellsTheFileAndTheLineOrTheCause) {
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
