#pragma once
// What travels between the program and a Prologix-style adapter, without any I/O: the
// escaping of data lines, the adapter's answer lines (its version, a serial poll). Where
// an instrument message ends is gpib/prologix_end_rule.h.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dq::prologix {

// The line that sends `data` to the addressed instrument: CR, LF, ESC and "+" each get an
// ESC in front, and an unescaped LF ends the line.
std::string escapeDataLine(std::string_view data);

// The length of the first line in `bytes` including its LF, or 0 while it is incomplete.
std::size_t completeLineLength(std::string_view bytes);
// The status byte in a serial-poll reply: decimal digits 0..255 with optional blanks and
// CR/LF around them; nothing for anything else.
std::optional<std::uint8_t> parseSerialPollReply(std::string_view line);
// True when a line (CR LF included or not) reads like an adapter's answer to "++ver", such
// as "Prologix GPIB-ETHERNET Controller version 01.06.06.00" or "AR488 GPIB controller,
// ver. 0.51.18": one line of printable text that names GPIB or Prologix.
bool looksLikeAdapterVersion(std::string_view line);
// The decimal number a line holds (blanks and CR LF around it allowed), or nothing.
std::optional<int> parseDecimalLine(std::string_view line);

}  // namespace dq::prologix
