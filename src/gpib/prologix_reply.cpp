/*
 * Builds the escaped line that carries data to the adapter and judges the lines that come back,
 * from the bytes alone and with no state between calls. completeLineLength tells how much of a
 * buffer forms a line; the parsers trim what they get, so the line end may stay on.
 */
#include "gpib/prologix_reply.h"

namespace dq::prologix {

std::string escapeDataLine(std::string_view data) {
  std::string line;
  // Room for one escape in eight bytes plus the LF; data with more escapes only makes the string
  // grow.
  line.reserve(data.size() + data.size() / 8 + 1);
  for (char c : data) {
    if (c == '\r' || c == '\n' || c == '\x1b' || c == '+') line += '\x1b';
    line += c;
  }
  line += '\n';
  return line;
}

std::size_t completeLineLength(std::string_view bytes) {
  const std::size_t lf = bytes.find('\n');
  return lf == std::string_view::npos ? 0 : lf + 1;
}

namespace {

std::string_view trimmed(std::string_view line) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line;
}

// Only `text` is folded, so `word` must be given in lower case.
bool containsIgnoringCase(std::string_view text, std::string_view word) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t j = 0;
    while (j < word.size() && lower(text[i + j]) == word[j]) ++j;
    if (j == word.size()) return true;
  }
  return false;
}

}  // namespace

std::optional<int> parseDecimalLine(std::string_view line) {
  line = trimmed(line);
  // Five digits keep the value at 99999 or below, so the int cannot overflow; leading zeros count
  // towards the limit.
  if (line.empty() || line.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : line) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<std::uint8_t> parseSerialPollReply(std::string_view line) {
  line = trimmed(line);
  // "256" passes this length check and fails the range check below, while "0065" is refused here.
  if (line.size() > 3) return std::nullopt;
  const std::optional<int> value = parseDecimalLine(line);
  if (!value || *value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

bool looksLikeAdapterVersion(std::string_view line) {
  line = trimmed(line);
  if (line.size() < 4 || line.size() > 120 || line.starts_with("++")) return false;
  for (char c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
  }
  return containsIgnoringCase(line, "gpib") || containsIgnoringCase(line, "prologix");
}

}  // namespace dq::prologix
