#pragma once
// The typed-line reader with its line editor, and the string and integer field rules.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace dq {

inline constexpr std::size_t kMaxLineLength = 255;

// Reads one line with the line editor (Enter ends it; Ctrl+C ends the program with
// "*Break*") and returns it without the line end.
std::string readLine(Console& console);

// The field of a typed line, or nothing when the line is invalid.
std::optional<std::string> takeStringField(std::string_view line);
enum class IntegerField { ok, invalid, overflow };
struct IntegerFieldResult {
  IntegerField kind = IntegerField::invalid;
  std::int16_t value = 0;
};
IntegerFieldResult takeIntegerField(std::string_view line);

// inputField of kind string: prompt, "? " when asked, a line, its field; an invalid
// line shows "Redo from start" and asks again.
std::string inputStringField(Console& console, std::string_view prompt, bool questionMark);
// inputField of kind integer; a number beyond 16 bits shows "Overflow" and asks again.
std::int16_t inputIntegerField(Console& console, std::string_view prompt, bool questionMark);

}  // namespace dq
