#include "platform/terminal/size_notice.h"

#include <algorithm>
#include <cstddef>

namespace dq {
namespace {

// Words wrapped at blanks into lines of at most width characters; a word longer than a
// line is cut.
std::vector<std::string> wrap(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = std::min(text.find(' ', i), text.size());
    std::string word = text.substr(i, end - i);
    i = end + 1;
    while (word.size() > width) {
      if (!line.empty()) lines.push_back(std::move(line));
      line.clear();
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (word.empty()) continue;
    if (line.empty()) {
      line = std::move(word);
    } else if (line.size() + 1 + word.size() <= width) {
      line += ' ';
      line += word;
    } else {
      lines.push_back(std::move(line));
      line = std::move(word);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// True when a word of text is longer than width (the wrap would cut it).
bool cutsAWord(const std::string& text, std::size_t width) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end - start > width) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::vector<std::string> sizeNoticeLines(int columns, int rows) {
  const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
  const std::string forms[] = {
      "The terminal is " + size + "; dq2270 needs at least 80x25.",
      "Terminal " + size + "; needs 80x25.",
      size + ", needs 80x25",
  };
  const std::size_t width = columns > 0 ? static_cast<std::size_t>(columns) : 1;
  const std::size_t height = rows > 0 ? static_cast<std::size_t>(rows) : 1;
  for (const std::string& form : forms) {
    std::vector<std::string> lines = wrap(form, width);
    if (lines.size() <= height && !cutsAWord(form, width)) return lines;
  }
  // Narrower than any form: the shortest, cut to the rows there are.
  std::vector<std::string> lines = wrap(forms[2], width);
  if (lines.size() > height) lines.resize(height);
  return lines;
}

}  // namespace dq
