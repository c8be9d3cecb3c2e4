#pragma once
// The notice a terminal too small for the 80x25 screen shows instead of it: the whole
// notice wrapped at blanks to the terminal's width, or a shorter form where the rows do
// not hold it.
#include <string>
#include <vector>

namespace dq {

// The notice's lines for a terminal of columns x rows cells, each at most columns long.
// Any terminal 20 or more columns wide gets a complete notice.
std::vector<std::string> sizeNoticeLines(int columns, int rows);

}  // namespace dq
