// The waveform reader: files written by other tools read, files that are not waveform
// files refused with their line and reason, and host files that cannot be read.
#include "storage/waveform_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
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

// Starts from the text of goodFile(), changes single lines of it and checks what parseWaveformFile
// makes of the result. Here the changes are ones the reader must accept, and the record is
// compared with that of the unchanged file; badFiles() holds those it must refuse, each with a
// line and a reason. The last test goes through readWaveformFile, which adds the path and an exit
// status. The edits rely on the layout of goodFile(): seven header lines, the column line, then
// 512 rows.
TEST(WaveformReader, OtherToolsWaysOfWritingItAreRead) {
  const WaveformRecord expected = *parseWaveformFile(goodFile()).record;
  std::vector<std::string> lines = linesOf(goodFile());
  // CR LF line ends, a byte order mark, a header line of a later version, blanks around
  // the fields, volts rewritten by a spreadsheet, blank lines after the last row.
  lines.insert(lines.begin() + 2, "# operator: A. Person, bench 3");
  // The line inserted above moved the row of index 0 from lines[8] to lines[9]. The volts no
  // longer fit the counts, yet the record must come out equal: the samples come from the counts
  // column, which keeps its value.
  lines[9] = "0 , 0.000E+00 , 1.234 , " + std::to_string(expected.samples[0]);
  // Far beyond the 256 bytes allowed for a row or a used value; a header line the reader does not
  // know has no such limit. It is inserted after the edit above, because lines[9] would otherwise
  // be the column line.
  lines.insert(lines.begin() + 2, "# notes: " + std::string(5000, 'x'));  // passed over
  std::string text = "\xEF\xBB\xBF";
  for (const std::string& line : lines) text += line + "\r\n";
  // One blank line ending in CR LF and one in LF alone.
  text += "\r\n\n";
  const WaveformFileParse parse = parseWaveformFile(text);
  ASSERT_TRUE(parse.record) << parse.error.line << ": " << parse.error.reason;
  EXPECT_EQ(*parse.record, expected);

  // Saved back from a spreadsheet: header lines padded with the empty cells of the other
  // columns and quoted where they hold a comma; numbers written as ".5" and "+0.5".
  lines = linesOf(goodFile());
  // The seven header lines alone are padded; the column line and the rows already fill four cells.
  for (std::size_t i = 0; i < 7; ++i) lines[i] += ",,,";
  // In CSV quoting a doubled quote stands for one quote inside the cell, and the comma before it
  // belongs to the text.
  lines.insert(lines.begin() + 2, "\"# operator: A. Person, \"\"bench\"\" 3\",,,");
  lines[9] = "0,+0,.5," + std::to_string(expected.samples[0]);
  const WaveformFileParse saved = parseWaveformFile(joined(lines));
  ASSERT_TRUE(saved.record) << saved.error.line << ": " << saved.error.reason;
  EXPECT_EQ(*saved.record, expected);

  // Without the acquisition lines the origin is unknown.
  lines = linesOf(goodFile());
  // Takes out the third and fourth lines, the time and the kind of acquisition.
  lines.erase(lines.begin() + 2, lines.begin() + 4);
  const WaveformFileParse bare = parseWaveformFile(joined(lines));
  ASSERT_TRUE(bare.record);
  EXPECT_EQ(bare.record->origin, WaveformOrigin{});
  EXPECT_EQ(bare.record->samples, expected.samples);

  // With the time alone the kind is unknown; the time stays through a write and a read.
  lines = linesOf(goodFile());
  // Takes out the acquisition line alone; the time before it stays at lines[2].
  lines.erase(lines.begin() + 3);
  const WaveformFileParse timeOnly = parseWaveformFile(joined(lines));
  ASSERT_TRUE(timeOnly.record);
  EXPECT_EQ(timeOnly.record->origin,
            (WaveformOrigin{AcquisitionKind::unknown, 0, kExampleTime, {}}));
  // The writer must put down the time of a record whose kind is unknown; if it left the line out,
  // the second read would lose the time.
  const std::string written = formatWaveformFile(*timeOnly.record, "dq2270 0.1.0");
  EXPECT_EQ(linesOf(written)[2], "# acquired: 2026-12-30T06:30:00.123Z");
  EXPECT_EQ(*parseWaveformFile(written).record, *timeOnly.record);

  // A file of an earlier version gives the time to the second.
  lines[2] = "# acquired: 2026-12-30T06:30:00Z";
  // These lines still lack the acquisition line, so only the form of the time differs from the
  // case above.
  const WaveformFileParse older = parseWaveformFile(joined(lines));
  ASSERT_TRUE(older.record);
  // Without a fraction the time falls on the whole second, 123 ms before the example time.
  EXPECT_EQ(older.record->origin.acquiredUtcMs, kExampleTime - 123);
  EXPECT_EQ(*parseWaveformFile(written).record, *timeOnly.record);
}

// One text the reader must refuse. The line counts from 1, as an editor shows it, and the reason
// is compared word for word, so a change to a message in the reader needs the same change here.
struct BadFile {
  const char* name;
  std::string text;
  int line;
  const char* reason;
};

// Builds each case from the good file with one thing wrong, so that the reported reason can come
// from that change alone.
std::vector<BadFile> badFiles() {
  const std::vector<std::string> good = linesOf(goodFile());  // rows on lines 9 to 520
  // Works on a fresh copy of the good lines for each case, so no edit carries over into the next.
  // joined() ends every line in LF, so cases about a missing or different line end start from the
  // whole text instead.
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
       "volts_per_count 0 is outside 1e-12 to 1e+06, the factors a record can have"},
      {"a scale beyond the graph's", edited([](auto& l) { l[5] = "# seconds_per_point: 1e308"; }),
       6, "seconds_per_point 1e+308 is outside 1e-15 to 1e+06, the factors a record can have"},
      {"a negative scale", edited([](auto& l) { l[4] = "# volts_per_count: -0.00078125"; }), 5,
       "volts_per_count -0.00078125 is outside 1e-12 to 1e+06, the factors a record can have"},
      {"a scale not a number", edited([](auto& l) { l[4] = "# volts_per_count: nan"; }), 5,
       "volts_per_count must be a finite decimal number, not 'nan'"},
      {"CR-only line ends",
       [&] {
         std::string t = whole;
         std::replace(t.begin(), t.end(), '\n', '\r');
         return t;
       }(),
       1, "the lines end in CR alone; a waveform file's lines end in LF or CR LF"},
      {"a CR inside a line", edited([](auto& l) { l[10] = "2,7.8125e-06\r,0,0"; }), 11,
       "a CR inside the line in column 13 (lines end in LF or CR LF)"},
      {"a CR shown in a refused line", edited([](auto& l) { l[7] = "indexx\r,time"; }), 8,
       "a CR inside the line in column 7 (lines end in LF or CR LF)"},
      {"a tab shown in a refused line", edited([](auto& l) { l[7] = "index\tx"; }), 8,
       "expected a header line beginning with '#' or the column line "
       "'index,time_s,volts,counts', not 'index\\tx'"},
      {"counts with a point", edited([](auto& l) { l[10] = "2,7.8125e-06,0,256.0"; }), 11,
       "counts must be written as a whole number, without a point or an exponent, not "
       "'256.0'"},
      {"volts not finite", edited([](auto& l) { l[10] = "2,7.8125e-06,-inf,0"; }), 11,
       "volts is not a finite decimal number: '-inf'"},
      {"volts beyond a double", edited([](auto& l) { l[10] = "2,7.8125e-06,1e400,0"; }), 11,
       "volts is not a finite decimal number: '1e400'"},
      {"averaged 3", edited([](auto& l) { l[3] = "# acquisition: averaged 3"; }), 4,
       "averaged N takes N 1, 2, 4, 8, 16, 32 or 64, not '3'"},
      {"averaged 0", edited([](auto& l) { l[3] = "# acquisition: averaged 0"; }), 4,
       "averaged N takes N 1, 2, 4, 8, 16, 32 or 64, not '0'"},
      {"acquisition twice", edited([](auto& l) { l.insert(l.begin() + 3, l[3]); }), 5,
       "acquisition is given twice"},
      {"a long row",
       edited([](auto& l) { l[10] = "2,7.8125e-06,0" + std::string(300, ' ') + ",0"; }), 11,
       "a row longer than 256 bytes"},
      {"a long used value",
       edited([](auto& l) { l[4] = "# volts_per_count: " + std::string(300, '1'); }), 5,
       "the value of volts_per_count is longer than 256 bytes"},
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
       "volts is not a finite decimal number: 'abc'"},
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
       "averaged N takes N 1, 2, 4, 8, 16, 32 or 64, not 'many'"},
      {"a bad time", edited([](auto& l) { l[2] = "# acquired: 2026-02-30T06:30:00Z"; }), 3,
       "acquired must be a UTC time such as 2026-12-30T06:30:00.123Z, not "
       "'2026-02-30T06:30:00Z'"},
  };
}

TEST(WaveformReader, AFileThatIsNotAWaveformFileIsRefusedWithItsLineAndReason) {
  for (const BadFile& bad : badFiles()) {
    // Names the case in any failure message, as the expectations below are the same for all of
    // them.
    SCOPED_TRACE(bad.name);
    const WaveformFileParse parse = parseWaveformFile(bad.text);
    // A refused file gives no record at all, not one filled up to the bad line.
    EXPECT_FALSE(parse.record);
    EXPECT_EQ(parse.error.line, bad.line);
    EXPECT_EQ(parse.error.reason, bad.reason);
  }
}

// Exit status 2 means the file was read but its content refused, 1 that the host could not supply
// it. The text begins with the path in both; the line number follows only when the content is at
// fault.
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
  // A directory can be opened for reading on Linux, and only the read fails, so this takes another
  // way to its error than the missing file.
  const WaveformFileRead directory = readWaveformFile(dir.path.string());
  EXPECT_EQ(directory.exitStatus, 1);
  EXPECT_EQ(directory.errorText, dir.path.string() + ": Is a directory");
  const std::string fifo = (dir.path / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Nobody writes to this pipe. A plain blocking open would wait for a writer and hang the test,
  // so the answer has to come without waiting.
  const WaveformFileRead pipe = readWaveformFile(fifo);
  EXPECT_EQ(pipe.exitStatus, 1);
  EXPECT_EQ(pipe.errorText, fifo + ": not a plain file");
  const std::string huge = (dir.path / "huge.csv").string();
  // 2 << 20 is 2097152 bytes, all in one line without an end. Only the status is checked: the
  // content is refused, and it is not a host error.
  writeFile(huge, std::string(2 << 20, '#'));
  EXPECT_EQ(readWaveformFile(huge).exitStatus, 2);
}

}  // namespace
}  // namespace dq
