// The too-small notice fits the terminal: whole and wrapped at blanks where it can be.
#include "platform/terminal/size_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dq {
namespace {

using Lines = std::vector<std::string>;

TEST(SizeNotice, WrapsOrShortensTheNoticeToFitTheTerminal) {
  struct Case {
    int columns, rows;
    Lines lines;
  };
  const Case cases[] = {
      {70, 20, {"The terminal is 70x20; dq2270 needs at least 80x25."}},
      {49, 15, {"The terminal is 49x15; dq2270 needs at least", "80x25."}},
      {20, 24, {"The terminal is", "20x24; dq2270 needs", "at least 80x25."}},
      // Too few rows for the whole notice: the shorter forms.
      {30, 1, {"Terminal 30x1; needs 80x25."}},
      {20, 2, {"Terminal 20x2; needs", "80x25."}},
      {20, 1, {"20x1, needs 80x25"}},
      // Narrower than any form: cut.
      {8, 2, {"8x2,", "needs"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sizeNoticeLines(c.columns, c.rows), c.lines) << c.columns << "x" << c.rows;
  }
}

TEST(SizeNotice, EveryTerminalTwentyColumnsWideShowsAWholeNotice) {
  for (int columns = 20; columns < 80; ++columns) {
    for (int rows = 1; rows < 25; ++rows) {
      const Lines lines = sizeNoticeLines(columns, rows);
      ASSERT_LE(lines.size(), static_cast<std::size_t>(rows)) << columns << "x" << rows;
      std::string joined;
      for (const std::string& line : lines) {
        ASSERT_LE(line.size(), static_cast<std::size_t>(columns)) << columns << "x" << rows;
        joined += (joined.empty() ? "" : " ") + line;
      }
      const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
      EXPECT_NE(joined.find(size), std::string::npos) << joined;
      EXPECT_NE(joined.find("80x25"), std::string::npos) << joined;
    }
  }
}

}  // namespace
}  // namespace dq
