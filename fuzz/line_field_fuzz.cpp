// The string and the integer field rules of a typed line, on the same line. Neither may
// raise anything; the string field is a piece of the line that keeps its rules (no comma
// unquoted, no trailing blank unquoted, no quote inside a quoted one); an integer field is
// the line's number rounded into 16 bits, and "overflow" only for numbers outside them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/line_input.h"
#include "console/number_text.h"
#include "fuzz_check.h"
#include "platform/unexpected_error.h"

namespace {

using dq::fuzz::check;

// The line editor's blank: the space alone (a tab after a field stays part of it).
bool isBlank(char c) {
  return c == ' ';
}

void checkStringField(std::string_view line) {
  const std::optional<std::string> field = dq::takeStringField(line);
  if (!field) return;
  check(field->size() <= line.size(), "a string field longer than its line");
  check(line.find(*field) != std::string_view::npos, "a string field that is not in its line");
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
  if (i < line.size() && line[i] == '"') {
    check(field->find('"') == std::string::npos, "a quote inside a quoted field");
  } else {
    check(field->find(',') == std::string::npos, "a comma inside an unquoted field");
    check(field->empty() || !isBlank(field->back()), "a trailing blank on an unquoted field");
  }
}

void checkIntegerField(std::string_view line) {
  const dq::IntegerFieldResult result = dq::takeIntegerField(line);
  check(result.kind == dq::IntegerField::ok || result.kind == dq::IntegerField::invalid ||
            result.kind == dq::IntegerField::overflow,
        "an integer field of no known kind");
  dq::NumberScan scan;
  try {
    scan = dq::scanNumber(line);
  } catch (const dq::UnexpectedError& e) {
    check(result.kind != dq::IntegerField::ok, "a number text that cannot be read gave a value");
    return;
  }
  std::size_t rest = scan.found ? scan.end : 0;
  while (rest < line.size() && isBlank(line[rest])) ++rest;
  const bool wholeLine = rest == line.size();
  if (!wholeLine) {
    check(result.kind == dq::IntegerField::invalid, "text after the number was accepted");
    return;
  }
  if (result.kind == dq::IntegerField::ok) {
    check(result.value == dq::roundToInteger(scan.value), "the field is not the rounded number");
  } else {
    check(result.kind == dq::IntegerField::overflow, "a whole-line number was called invalid");
    check(!(scan.value >= -32768.5 && scan.value < 32767.5), "overflow for a 16-bit number");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  checkStringField(line);
  checkIntegerField(line);
  return 0;
}
