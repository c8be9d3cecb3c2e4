#include "console/line_input.h"

#include "console/number_text.h"
#include "platform/keys.h"
#include "platform/unexpected_error.h"

namespace dq {
namespace {

bool isSpace(char c) {
  return c == ' ';
}

// The line being typed, drawn from where the prompt left the cursor (column 81 when the
// prompt ended in column 80 and its wrap is pending). A long line wraps over several rows;
// when it would run past row 25 the screen scrolls and the start row moves up with it.
struct LineEditor {
  Console& console;
  int startRow;
  int startColumn;
  std::string text;
  std::size_t position = 0;  // insertion point, 0..text.size()
  std::size_t drawnLength = 0;

  // Puts the cursor on the cell of the character at offset.
  void place(std::size_t offset) {
    const int cell = startColumn - 1 + static_cast<int>(offset);
    ScreenModel& screen = console.screen;
    screen.cursorRow = startRow + cell / kColumns;
    screen.cursorColumn = cell % kColumns + 1;
  }

  // Puts the cursor at the insertion point. At the end of a line whose last character
  // stands in column 80 the wrap stays pending, as after printed text, so that the line
  // end of Enter moves down one row only.
  void placeInsertionPoint() {
    const int cell = startColumn - 1 + static_cast<int>(position);
    if (position == text.size() && cell > 0 && cell % kColumns == 0) {
      console.screen.cursorRow = startRow + cell / kColumns - 1;
      console.screen.cursorColumn = kColumns + 1;
      return;
    }
    place(position);
  }

  // Scrolls until the cells of the first `length` characters lie on the screen.
  void makeRoom(std::size_t length) {
    if (length == 0) return;
    const int lastRow = startRow + (startColumn - 1 + static_cast<int>(length) - 1) / kColumns;
    for (int row = lastRow; row > kRows; --row) {
      console.screen.cursorRow = kRows;
      lineEnd(console.screen);
      --startRow;
    }
  }

  void redrawFrom(std::size_t from) {
    const std::size_t span = std::max(text.size(), drawnLength);
    makeRoom(span);
    ScreenModel& screen = console.screen;
    for (std::size_t i = from; i < span; ++i) {
      place(i);
      Cell& cell = screen.at(screen.cursorRow, screen.cursorColumn);
      cell.code = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
    }
    drawnLength = text.size();
    placeInsertionPoint();
    ++screen.version;
  }
};

}  // namespace

std::string readLine(Console& console) {
  ScreenModel& screen = console.screen;
  LineEditor editor{console, screen.cursorRow, screen.cursorColumn, {}, 0, 0};
  screen.lineEditing = true;
  ++screen.version;
  for (;;) {
    std::string key = pollKey(console);
    if (key.empty()) {
      waitForInput(console, -1);
      continue;
    }
    if (key.size() == 1) {
      const char c = key[0];
      const auto code = static_cast<unsigned char>(c);
      if (c == key::enter) break;
      if (c == key::ctrlC) {
        screen.lineEditing = false;
        editor.position = editor.text.size();
        editor.placeInsertionPoint();
        lineEnd(screen);
        breakProgram(console);
      }
      if (c == key::backspace) {
        if (editor.position > 0) {
          editor.text.erase(--editor.position, 1);
          editor.redrawFrom(editor.position);
        }
        continue;
      }
      if (c == key::escape) {  // Esc erases the line typed so far
        editor.text.clear();
        editor.position = 0;
        editor.redrawFrom(0);
        continue;
      }
      if (code < 32 || code == 127) continue;
      if (editor.text.size() >= kMaxLineLength) {
        beep(console);
        continue;
      }
      editor.text.insert(editor.position, 1, c);
      ++editor.position;
      editor.redrawFrom(editor.position - 1);
      continue;
    }
    if (isExtended(key, scan::notInCharacterSet)) {
      beep(console);  // a character the line cannot hold
      continue;
    }
    if (const std::optional<char> scanCode = scanCodeOf(key)) {
      switch (*scanCode) {
        case scan::left:
          if (editor.position > 0) --editor.position;
          break;
        case scan::right:
          if (editor.position < editor.text.size()) ++editor.position;
          break;
        case scan::home:
          editor.position = 0;
          break;
        case scan::end:
          editor.position = editor.text.size();
          break;
        case scan::del:
          if (editor.position < editor.text.size()) editor.text.erase(editor.position, 1);
          break;
        default:
          continue;
      }
      editor.redrawFrom(editor.position);
    }
  }
  screen.lineEditing = false;
  editor.position = editor.text.size();
  editor.placeInsertionPoint();
  lineEnd(screen);
  return editor.text;
}

std::optional<std::string> takeStringField(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
  std::string field;
  if (i < line.size() && line[i] == '"') {
    const std::size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) return std::string(line.substr(i + 1));
    field = std::string(line.substr(i + 1, close - i - 1));
    for (std::size_t j = close + 1; j < line.size(); ++j) {
      if (!isSpace(line[j])) return std::nullopt;
    }
    return field;
  }
  const std::size_t comma = line.find(',', i);
  if (comma != std::string_view::npos) return std::nullopt;
  field = std::string(line.substr(i));
  while (!field.empty() && isSpace(field.back())) field.pop_back();
  return field;
}

IntegerFieldResult takeIntegerField(std::string_view line) {
  IntegerFieldResult result;
  // A number text that this field cannot take (beyond the double range, a type mark
  // that does not fit) makes the line one to type again, not a program error.
  const NumberScan scan = readNumberText(line);
  if (scan.errorNumber != 0) {
    result.kind =
        scan.errorNumber == error::overflow ? IntegerField::overflow : IntegerField::invalid;
    return result;
  }
  const std::size_t rest = scan.found ? scan.end : 0;
  for (std::size_t j = rest; j < line.size(); ++j) {
    if (!isSpace(line[j])) return result;  // invalid
  }
  // The range that rounds (halves to even) into 16 bits: -32768.5 still gives -32768.
  const double rounded = scan.value;
  if (!(rounded >= -32768.5 && rounded < 32767.5)) {
    result.kind = IntegerField::overflow;
    return result;
  }
  result.value = roundToInteger(rounded);
  result.kind = IntegerField::ok;
  return result;
}

namespace {

void redoFromStart(Console& console) {
  printLine(console, "");
  printLine(console, "Redo from start");
}

void showPrompt(Console& console, std::string_view prompt, bool questionMark) {
  printText(console, prompt);
  if (questionMark) printText(console, "? ");
}

}  // namespace

std::string inputStringField(Console& console, std::string_view prompt, bool questionMark) {
  for (;;) {
    showPrompt(console, prompt, questionMark);
    const std::string line = readLine(console);
    if (auto field = takeStringField(line)) return *field;
    redoFromStart(console);
  }
}

std::int16_t inputIntegerField(Console& console, std::string_view prompt, bool questionMark) {
  for (;;) {
    showPrompt(console, prompt, questionMark);
    const std::string line = readLine(console);
    const IntegerFieldResult field = takeIntegerField(line);
    if (field.kind == IntegerField::ok) return field.value;
    if (field.kind == IntegerField::overflow) printLine(console, "Overflow");
    redoFromStart(console);
  }
}

}  // namespace dq
