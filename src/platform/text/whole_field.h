#pragma once
// A field of text read whole as a number: every byte of it must belong to the number, as
// std::from_chars reads it (no blanks, no leading "+", no text after it). Callers trim,
// take a sign off or check a range themselves, each as its own format asks.
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace dq {

// The field as a number of the type; nothing when it is empty, not one whole number of that
// type, or out of the type's range.
template <typename Number>
std::optional<Number> parseWholeField(std::string_view text) {
  Number value{};
  const char* end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, value);
  if (text.empty() || result.ec != std::errc{} || result.ptr != end) return std::nullopt;
  return value;
}

}  // namespace dq
